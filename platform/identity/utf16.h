#pragma once
// UTF-8 text to and from the UTF-16 ICU works in, for the comparisons and case mappings that
// need ICU (identity.cpp, the local backend's rules evaluator).

#include <optional>
#include <string>
#include <string_view>

namespace solvane::identity {

// The UTF-16 of UTF-8 text; none when the text is not UTF-8 or longer than ICU's offsets reach.
std::optional<std::u16string> utf16(std::string_view text);
// The UTF-8 of UTF-16 text (lone surrogates become U+FFFD).
std::string utf8(std::u16string_view text);

} // namespace solvane::identity
