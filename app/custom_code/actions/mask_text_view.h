#pragma once

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text as the masker reads it. People paste values in many written forms: fullwidth or
// Arabic-Indic digits, any of Unicode's spaces and dashes, invisible joiners and direction
// marks, accents composed or decomposed, Arabic presentation forms, and the encodings a value
// travels in (URL %XX, JSON \uXXXX, HTML entities, quoted-printable, quoted mail, folded vCard
// lines). The view folds all of them once into one plain form, so every pattern is written
// for that form only, and keeps for each folded character the span of the original text it
// came from: a value found in the view replaces exactly the original characters it spans.
//
// Single characters fold as mask_char_fold.h says: compatibility forms (fullwidth,
// presentation forms, ligatures, font variants), accents and all nonspacing marks dropped,
// every space as a space (tab kept), every dash as "-", digits of every script as ASCII,
// apostrophes as "'", invisibles and direction controls dropped, Arabic spellings joined. An
// invisible or direction mark that stands between words or beside a value is dropped too,
// but the view notes where it stood (`marks`): read through, what it stands inside stays one
// value; as a boundary, a value or a name beside it ends or starts there.
namespace solvane::masking {

struct TextView {
    std::vector<char32_t> chars; // folded characters
    // Where they came from, as runs: from the run's first character on, each character
    // stands for `width` units of the original, one after the other; a run of width 0 is the
    // several characters one original character folds into, all of [source, source + extent).
    // Plain text is one long run, so positions cost next to nothing beside the characters.
    struct Run {
        std::int32_t view = 0;
        std::int32_t source = 0;
        std::int32_t width = 0;
        std::int32_t extent = 0;
    };
    std::vector<Run> runs;
    // Positions of the characters that an invisible or direction mark stands right before
    // (see isBoundaryMark), ascending.
    std::vector<std::int32_t> marks;

    std::int32_t size() const { return std::int32_t(chars.size()); }
    // Whether such a mark stands between characters i - 1 and i.
    bool markBefore(std::int32_t i) const {
        return !marks.empty() && std::binary_search(marks.begin(), marks.end(), i);
    }
    // The original span [from, to) of character i.
    std::int32_t from(std::int32_t i) const;
    std::int32_t to(std::int32_t i) const;
};

// Positions in UTF-16 units of a well-formed text.
TextView foldedView(QStringView text);
// Positions in bytes of valid UTF-8.
TextView foldedView(std::string_view utf8);
// The same into a view whose buffers are reused.
void foldInto(QStringView text, TextView& view);
void foldInto(std::string_view utf8, TextView& view);
bool isValidUtf8(std::string_view utf8);

// The folding of single characters alone (no encodings decoded): for mask words and keys.
std::u32string foldedChars(QStringView text);

// The code point starting at unit i of UTF-16 text (a lone surrogate stands for itself) and
// its length in units.
inline char32_t codePointAt(std::u16string_view text, std::int32_t i, std::int32_t& length) {
    const char16_t u = text[size_t(i)];
    if (u >= 0xD800 && u <= 0xDBFF && size_t(i) + 1 < text.size() && text[size_t(i) + 1] >= 0xDC00 &&
        text[size_t(i) + 1] <= 0xDFFF) {
        length = 2;
        return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[size_t(i) + 1]) - 0xDC00);
    }
    length = 1;
    return u;
}

// The code point starting at byte i of valid UTF-8 and its length in bytes.
inline char32_t codePointAt(std::string_view utf8, std::int32_t i, std::int32_t& length) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data()) + i;
    if (p[0] < 0x80) {
        length = 1;
        return p[0];
    }
    if (p[0] < 0xE0) {
        length = 2;
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    }
    if (p[0] < 0xF0) {
        length = 3;
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    length = 4;
    return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
           (p[3] & 0x3F);
}

// Letters, numbers, spacing marks and underscore: what may not touch a name.
bool isWordChar(char32_t c);
inline bool isAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool isAsciiLetter(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isAsciiAlnum(char32_t c) {
    return isAsciiDigit(c) || isAsciiLetter(c);
}
// A letter of any script (folded text: marks are already gone).
bool isLetter(char32_t c);
// Simple case folding.
char32_t caseFolded(char32_t c);

} // namespace solvane::masking
