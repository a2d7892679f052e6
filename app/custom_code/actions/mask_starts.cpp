#include "custom_code/actions/mask_values.h"

#include <algorithm>
#include <cstring>

// Where the scanners look, found for all of them in one pass; and text already shaped like a
// placeholder.
namespace solvane::masking {

// Fills one list of positions. `offer` writes without a branch: the positions tested are
// written one after the other and kept by advancing the count where the test holds, which
// needs room for every position of the text (reserved up front, touched only as far as
// positions are kept). `add` is for the lists that stay short, which grow as needed.
struct PositionsWriter {
    PositionsWriter(Positions& list, size_t needed, size_t most)
        : list_(list) {
        // A buffer grown for a much longer text before is let go rather than kept.
        if (list.capacity_ < needed || list.capacity_ > std::max<size_t>(size_t(1) << 20, 4 * most)) {
            list.capacity_ = needed;
            list.data_.reset(needed > 0 ? new std::int32_t[needed] : nullptr);
        }
        out_ = list.data_.get();
    }
    void offer(std::int32_t p, std::uint32_t keep) {
        out_[count_] = p;
        count_ += keep;
    }
    void add(std::int32_t p) {
        if (count_ == list_.capacity_) {
            const size_t larger = std::max<size_t>(16, 2 * list_.capacity_);
            std::unique_ptr<std::int32_t[]> grown(new std::int32_t[larger]);
            if (count_ > 0) {
                std::memcpy(grown.get(), out_, count_ * sizeof(std::int32_t));
            }
            list_.data_ = std::move(grown);
            list_.capacity_ = larger;
            out_ = list_.data_.get();
        }
        out_[count_++] = p;
    }
    ~PositionsWriter() { list_.size_ = count_; }

    Positions& list_;
    std::int32_t* out_ = nullptr;
    size_t count_ = 0;
};

void indexStarts(const TextView& v, Starts& starts) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    const size_t all = size_t(n) + 1;
    PositionsWriter numbers(starts.numbers, all, all);
    PositionsWriter ats(starts.ats, 0, all);
    PositionsWriter opens(starts.opens, 0, all);
    PositionsWriter letters(starts.letters, 0, all);
    const auto digit = [](char32_t x) { return std::uint32_t(x - U'0') < 10u; };
    const auto letter = [](char32_t x) { return std::uint32_t((x | 0x20) - U'a') < 26u; };
    // An invisible or direction mark inside digits starts a group too: a number may start there.
    const std::int32_t* mark = v.marks.data();
    const std::int32_t* const marksEnd = mark + v.marks.size();
    std::uint32_t previous = 0;
    for (std::int32_t p = 0; p < n; ++p) {
        const char32_t x = c[p];
        // Without a branch: in a table of digits and spaces every other character starts or
        // ends a group, which no branch predictor guesses.
        const std::uint32_t isDigit = digit(x);
        const std::uint32_t atMark = std::uint32_t(mark != marksEnd && *mark == p);
        mark += atMark;
        numbers.offer(p, (isDigit & ((previous ^ 1u) | atMark)) | std::uint32_t(x == '+') |
                             std::uint32_t(x == '('));
        previous = isDigit;
        // The rest is rare in any text: plain tests.
        if (x == '@') {
            ats.add(p);
        } else if (x == '[') {
            opens.add(p);
        } else if (letter(x) && p + 3 < n) {
            // Where an IBAN may start: two letters (a line break may stand between) and a
            // digit within the next three characters.
            const bool pair = letter(c[p + 1]) || c[p + 1] == '\n';
            const bool soon = digit(c[p + 2]) || digit(c[p + 3]) || (p + 4 < n && digit(c[p + 4]));
            if (pair && soon) {
                letters.add(p);
            }
        }
    }
}

void findPlaceholderShapes(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    std::int32_t resume = 0;
    for (const std::int32_t b : starts.opens) {
        if (b < resume) {
            continue;
        }
        // \[?[A-Z_]+_\d+\\?\]
        const std::int32_t start = b > 0 && c[b - 1] == '\\' ? b - 1 : b;
        std::int32_t q = b + 1;
        while (q < n && ((c[q] >= 'A' && c[q] <= 'Z') || c[q] == '_')) {
            ++q;
        }
        if (q - (b + 1) < 2 || c[q - 1] != '_') {
            continue;
        }
        const std::int32_t digitsStart = q;
        while (q < n && isAsciiDigit(c[q])) {
            ++q;
        }
        if (q == digitsStart) {
            continue;
        }
        if (q < n && c[q] == '\\') {
            ++q;
        }
        if (q < n && c[q] == ']') {
            out.push_back(Found{start, q + 1, Kind::Text, -1});
            resume = q + 1;
        }
    }
}

} // namespace solvane::masking
