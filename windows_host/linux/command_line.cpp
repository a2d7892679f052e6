/*
 * Decodes UTF-8 command-line bytes to UTF-16. Each sequence is checked for a valid lead byte, its
 * continuation bytes, the shortest form, surrogates and the upper limit. Every byte outside a
 * valid sequence becomes its own lone surrogate.
 */
#include "command_line.h"

namespace solvane::host {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at the start of rest, and its code point; 0 when invalid
// (bad lead byte, missing continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t ValidSequence(std::string_view rest, char32_t& code) {
    // rest is never empty here, because DecodeArgument calls this only while bytes remain.
    const auto b0 = static_cast<unsigned char>(rest[0]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        code = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        code = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        code = b0 & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the argument is invalid.
    if (rest.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(rest[i]);
        if (!IsContinuation(byte)) {
            return 0;
        }
        code = (code << 6) | (byte & 0x3F);
    }
    // Rejects overlong forms such as C0 80 (code 0, below 0x80) and encoded surrogates such as ED
    // A0 80 (code 0xD800).
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::u16string DecodeArgument(std::string_view bytes) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes: one byte gives one unit and four bytes
    // give two.
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t code = 0;
        const std::size_t length = ValidSequence(bytes, code);
        if (length == 0) {
            // Only the first byte is consumed, so the bytes after it are examined again: E2 82 41
            // becomes DCE2, then DC82, then 'A'.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        if (code >= 0x10000) {
            // Example: 0x1F600 minus 0x10000 is 0xF600, which gives the pair D83D and DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        bytes.remove_prefix(length);
    }
    return out;
}

} // namespace solvane::host
