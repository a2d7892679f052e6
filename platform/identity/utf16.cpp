/*
 * Converts between UTF-8 and UTF-16 through ICU, each direction in two passes: a pass with no
 * buffer only to learn the output length, then a pass into a string of exactly that size.
 */
#include "identity/utf16.h"

#include <climits>
#include <cstdint>

#include <unicode/ustring.h>

namespace solvane::identity {

std::optional<std::u16string> utf16(std::string_view text) {
    // ICU takes lengths as 32-bit signed integers, so longer text is refused rather than
    // truncated.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    // The sizing pass reports a buffer overflow whenever there is output; only other failures,
    // such as invalid UTF-8, mean no result.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<std::int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return out;
}

std::string utf8(std::u16string_view text) {
    // One UTF-16 unit gives at most three UTF-8 bytes (U+20AC: one unit, three bytes), so this
    // bound keeps the output length within int32.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 3)) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
    std::string out(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, nullptr, text.data(), static_cast<std::int32_t>(text.size()),
                       0xFFFD, nullptr, &status);
    // A failure and an empty input both give an empty string.
    return U_SUCCESS(status) ? out : std::string();
}

} // namespace solvane::identity
