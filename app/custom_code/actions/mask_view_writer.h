#pragma once

#include "custom_code/actions/mask_char_fold.h"
#include "custom_code/actions/mask_text_view.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the folded view of one text (see mask_text_view.h): the reading loop and its common
// case (mask_text_view.cpp), and the readers of the rarer forms it hands over to: encodings
// (mask_view_escapes.cpp), line breaks with what rides on them (mask_text_view.cpp), and
// addresses spelled out in words or brackets (mask_view_spelled.cpp). Each reader takes the
// index of the unit it starts at and returns the index after what it read.
namespace solvane::masking {

// The units of the text being read: UTF-16 or UTF-8.
struct Units {
    const char16_t* utf16 = nullptr;
    const unsigned char* utf8 = nullptr;
    std::int32_t size = 0;
    char32_t operator[](std::int32_t i) const {
        return utf16 != nullptr ? char32_t(utf16[i]) : char32_t(utf8[i]);
    }
};

class ViewWriter {
public:
    ViewWriter(const Units& units, TextView& out);

    // Reads the whole text into the view.
    template <class Source> void run(const Source& source);

private:
    template <class Source> std::int32_t plainRun(const Source& source, std::int32_t i);

    // One folded character standing for the original units [a, b).
    void push(char32_t c, std::int32_t a, std::int32_t b) {
        if (pendingMark_) {
            v_.marks.push_back(std::int32_t(v_.chars.size()));
            pendingMark_ = false;
        }
        if (a != expected_ || b - a != width_) {
            startRun(a, b);
        }
        v_.chars.push_back(c);
        expected_ = b;
        lastFrom_ = a;
    }
    void startRun(std::int32_t a, std::int32_t b);
    // Drops the folded characters from index size on.
    void truncate(size_t size);
    // The folding of character c, which stands for the original units [a, b).
    void addFolded(char32_t c, std::int32_t a, std::int32_t b) {
        if (c < 0x10000) {
            const std::uint32_t e = table_.entry[c];
            if (e == kDrop) {
                return;
            }
            if (e == kBoundary) {
                pendingMark_ = !v_.chars.empty();
                return;
            }
            if (e & kMulti) {
                addMany(e, a, b);
                return;
            }
            if (e == ' ' || e == '\n') {
                queryToken_ = false;
            }
            push(e, a, b);
            return;
        }
        addSlow(c, a, b);
    }
    void addMany(std::uint32_t entry, std::int32_t a, std::int32_t b);
    void addSlow(char32_t c, std::int32_t a, std::int32_t b);
    char32_t last() const { return v_.chars.empty() ? 0 : v_.chars.back(); }

    // Encodings (mask_view_escapes.cpp).
    std::int32_t escapedUtf8(std::int32_t i, char32_t mark, bool upperOnly, char32_t& cp) const;
    std::int32_t percent(std::int32_t i);
    std::int32_t equals(std::int32_t i);
    std::int32_t plus(std::int32_t i);
    std::int32_t entity(std::int32_t i);
    std::int32_t jsonEscape(std::int32_t i);

    // Line breaks and what rides on them (mask_text_view.cpp).
    void checkVcard(std::int32_t i);
    std::int32_t lineBreak(std::int32_t i);

    // Addresses spelled out (mask_view_spelled.cpp).
    int spelledWordAt(std::int32_t j) const;
    bool spelledAddressAt(std::int32_t i);
    void localDots();
    std::int32_t space(std::int32_t i);
    std::int32_t spelledOut(std::int32_t i);

    const Units u_;
    const std::int32_t n_;
    const FoldTable& table_;
    TextView& v_;
    std::u32string slow_;
    std::int32_t expected_ = -1; // where the next character continues the current run
    std::int32_t width_ = -1;
    std::int32_t lastFrom_ = -1;            // start of the original character folded last
    std::vector<std::int32_t> pendingDots_; // " dot " of an address spelled out, ahead
    size_t nextDot_ = 0;
    bool vcard_ = false;
    bool queryToken_ = false;
    bool valueHasAt_ = false;
    bool pendingMark_ = false; // an invisible or direction mark stands before the next character
    std::int32_t valueEnd_ = 0;
};

int hexValue(char32_t u, bool upperOnly);
// u equals the given lower-case ASCII character, in either case.
inline bool matchesAsciiNoCase(char32_t u, char lower) {
    const char32_t folded = u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    return folded == char32_t(lower);
}

} // namespace solvane::masking
