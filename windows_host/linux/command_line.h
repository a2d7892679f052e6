#pragma once

#include <string>
#include <string_view>

namespace solvane::host {

// Decodes one UTF-8 command-line argument to UTF-16. A byte that is not part of a valid UTF-8
// sequence becomes the lone surrogate U+DC00 + byte, so it can never convert back to UTF-8:
// such an argument ends up as an empty text, like an unpaired surrogate on Windows.
std::u16string DecodeArgument(std::string_view bytes);

} // namespace solvane::host
