/*
 * Converts a zero-terminated UTF-16 text to UTF-8 by first measuring it and then converting it. A
 * null input, an empty text or one with invalid UTF-16 yields an empty string.
 */
#include "core/utils.h"

#include <windows.h>

#include <cwchar>

namespace solvane::host {

std::string WideToUtf8(const char16_t* input) {
    if (input == nullptr) {
        return {};
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(input);
    const int count =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating zero: 0 is a failure, 1 an empty text.
    if (count <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(count - 1), '\0');
    // The length is passed without the terminator, so no zero is written into the string.
    const int written =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, static_cast<int>(std::wcslen(wide)),
                              utf8.data(), count - 1, nullptr, nullptr);
    if (written == 0) {
        return {};
    }
    return utf8;
}

} // namespace solvane::host
