/*
 * Converts null-terminated UTF-16 to UTF-8 one code point at a time, and returns an empty result
 * for the whole input on any unpaired surrogate.
 */
#include "utils.h"

namespace solvane::host {

namespace {

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string WideToUtf8(const char16_t* input) {
    if (!input) {
        return {};
    }
    std::string out;
    for (const char16_t* p = input; *p; ++p) {
        char32_t code = *p;
        if (IsHighSurrogate(*p)) {
            // Reading p[1] stays in bounds: at worst it is the terminator, which is not a low
            // surrogate, so a high surrogate at the end gives an empty result.
            if (!IsLowSurrogate(p[1])) {
                return {};
            }
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the
            // four-byte branch writes as F0 9F 98 80.
            code = 0x10000 + ((code - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (IsLowSurrogate(*p)) {
            return {};
        }
        // Picks the shortest form by range: U+00E9 takes the two-byte branch, 0xC0|3 and
        // 0x80|0x29, giving C3 A9.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace solvane::host
