/*
 * Converts a UTF-16 wide string to UTF-8 bytes with two WideCharToMultiByte calls.
 */
#pragma once
// UTF-16 to UTF-8 for the stand-ins' records and reports.

#include <windows.h>

#include <string>

namespace solvane::stand_in {

inline std::string Utf8(const std::wstring& wide) {
    // Empty input returns at once, because a zero-length conversion call fails.
    if (wide.empty()) {
        return {};
    }
    // This call only measures; the explicit length means no terminator is counted or written.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

} // namespace solvane::stand_in
