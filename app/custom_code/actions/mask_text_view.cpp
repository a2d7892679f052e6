/*
 * Folds UTF-16 or UTF-8 text into a TextView: a buffer of folded characters, a list of runs
 * mapping each view position back to a span of the source, and the view positions of marks.
 * ViewWriter::run reads the source unit by unit. Long stretches of plain ASCII are copied in bulk
 * by plainRun, non-ASCII code points are decoded and folded, and the remaining special characters
 * are dispatched to their handlers. startRun and truncate keep the runs consistent with the
 * characters. TextView::from and to binary-search those runs, and foldInto builds a writer (which
 * clears the view) and runs it over the source.
 */
#include "custom_code/actions/mask_text_view.h"

#include "custom_code/actions/mask_view_writer.h"

#include <algorithm>
#include <array>

// The folded view (see mask_text_view.h): the reading loop, plain text copied in bulk, line
// breaks with what rides on them, and the map from view positions back to the text.
namespace solvane::masking {
namespace {

// unit returns one raw code unit; decode reads a whole code point starting at i from a view of the
// entire text and reports the number of units it used through length, which run then skips.
struct Utf16Source {
    const char16_t* p;
    std::int32_t n;
    char32_t unit(std::int32_t i) const { return p[i]; }
    char32_t decode(std::int32_t i, std::int32_t& length) const {
        return codePointAt(std::u16string_view(p, size_t(n)), i, length);
    }
};

struct Utf8Source {
    const unsigned char* p;
    std::int32_t n;
    // The byte is returned unchanged, so a byte below 0x80 is already the ASCII character it
    // stands for.
    char32_t unit(std::int32_t i) const { return p[i]; }
    // Valid UTF-8 only (checked by the caller).
    char32_t decode(std::int32_t i, std::int32_t& length) const {
        return codePointAt(std::string_view(reinterpret_cast<const char*>(p), size_t(n)), i, length);
    }
};

// ASCII that folds to itself and starts no escape or form: most of any text. Copied in
// bulk; a space in it ends a query token.
constexpr std::array<bool, 128> kPlainAscii = [] {
    // Only 0x20 through 0x7E start out plain, so tab, CR and LF fall through to run's switch.
    std::array<bool, 128> plain{};
    for (int c = 0x20; c < 0x7F; ++c) {
        plain[size_t(c)] = true;
    }
    // Each of these starts an escape, entity or spelled-out form, so it must reach its handler
    // instead of being bulk-copied.
    for (const char c : {'%', '=', '&', '\\', '[', '(', '{', '<', '+', '?', '`'}) {
        plain[size_t(c)] = false;
    }
    return plain;
}();

bool isAsciiSpace(char32_t u) {
    return u == ' ' || u == '\t';
}

} // namespace

ViewWriter::ViewWriter(const Units& units, TextView& out)
    : u_(units)
    , n_(units.size)
    , table_(foldTable())
    , v_(out) {
    // A buffer grown for a much longer text before is let go rather than kept.
    if (v_.chars.capacity() > std::max<size_t>(size_t(1) << 20, 4 * size_t(n_))) {
        // Swapping with an empty vector is what actually frees the memory. Example: for a
        // 1000-unit text the limit is max(1048576, 4000), so a buffer above 1048576 is released.
        std::vector<char32_t>().swap(v_.chars);
        std::vector<TextView::Run>().swap(v_.runs);
    }
    v_.chars.clear();
    v_.runs.clear();
    v_.marks.clear();
    v_.chars.reserve(size_t(n_));
}

template <class Source> void ViewWriter::run(const Source& source) {
    // Tested once at offset 0 because lineBreak only re-tests after a break, so a text that opens
    // with "BEGIN:VCARD" would otherwise be missed.
    checkVcard(0);
    std::int32_t i = 0;
    while (i < n_) {
        const char32_t u = source.unit(i);
        if (u < 0x80 && kPlainAscii[u]) {
            i = plainRun(source, i);
            continue;
        }
        if (u >= 0x80) {
            std::int32_t length = 1;
            const char32_t c = source.decode(i, length);
            addFolded(c, i, i + length);
            i += length;
            continue;
        }
        switch (u) {
        case '%':
            i = percent(i);
            break;
        case '=':
            i = equals(i);
            break;
        case '&':
            i = entity(i);
            break;
        case '\\':
            i = jsonEscape(i);
            break;
        case '\r':
        case '\n':
            i = lineBreak(i);
            break;
        case '[':
        case '(':
        case '{':
        case '<':
            i = spelledOut(i);
            break;
        case '+':
            i = plus(i);
            break;
        case '?':
            queryToken_ = true;
            push(u, i, i + 1);
            ++i;
            break;
        case ' ':
            i = space(i);
            break;
        case '\t':
            queryToken_ = false;
            push(u, i, i + 1);
            ++i;
            break;
        default:
            addFolded(u, i, i + 1);
            ++i;
            break;
        }
    }
}

template <class Source> std::int32_t ViewWriter::plainRun(const Source& source, std::int32_t i) {
    std::int32_t j = i;
    bool sawSpace = false;
    while (j < n_) {
        const char32_t u = source.unit(j);
        if (u >= 0x80 || !kPlainAscii[u]) {
            break;
        }
        if (u == ' ') {
            // " at " and " dot " may spell out an address
            const char32_t next = j + 1 < n_ ? source.unit(j + 1) : 0;
            // Stopping here leaves this space to space(). If the space is the first unit, j equals
            // i and the call below handles it directly.
            if (next == 'a' || next == 'A' || next == 'd' || next == 'D') {
                break;
            }
            sawSpace = true;
        }
        ++j;
    }
    if (j == i) {
        return space(i);
    }
    if (pendingMark_) {
        v_.marks.push_back(std::int32_t(v_.chars.size()));
        pendingMark_ = false;
    }
    // expected_ is where the last width-1 run would continue. Example: a plain copy ending at 10
    // followed by one starting at 10 extends the same run with no new Run entry.
    if (i != expected_ || width_ != 1) {
        startRun(i, i + 1);
    }
    // Both source unit types widen to char32_t on insert, so one line serves UTF-16 and UTF-8.
    v_.chars.insert(v_.chars.end(), source.p + i, source.p + j);
    expected_ = j;
    lastFrom_ = j - 1;
    if (sawSpace) {
        queryToken_ = false;
    }
    return j;
}

void ViewWriter::startRun(std::int32_t a, std::int32_t b) {
    const auto view = std::int32_t(v_.chars.size());
    // When a equals lastFrom_, the previous view character came from this same source character,
    // as when a fold expands to several characters. Such characters get a width-0 run that maps
    // them all to one source start plus extent, and only one run is added per source.
    if (a == lastFrom_ && !v_.chars.empty()) {
        // one more character of the same original one
        if (v_.runs.back().width != 0 || v_.runs.back().source != a) {
            v_.runs.push_back(TextView::Run{view, a, 0, b - a});
        }
        width_ = -1; // every following character starts a new run check
        expected_ = -1;
        return;
    }
    v_.runs.push_back(TextView::Run{view, a, b - a, b - a});
    width_ = b - a;
}

void ViewWriter::truncate(size_t size) {
    v_.chars.resize(size);
    // Runs and marks at or past the new size would point into characters that no longer exist.
    while (!v_.runs.empty() && size_t(v_.runs.back().view) >= size) {
        v_.runs.pop_back();
    }
    while (!v_.marks.empty() && size_t(v_.marks.back()) >= size) {
        v_.marks.pop_back();
    }
    expected_ = -1;
    width_ = -1;
    // lastFrom_ is recomputed so a later startRun can tell whether it continues the same source
    // character.
    lastFrom_ = size > 0 ? v_.from(std::int32_t(size) - 1) : -1;
}

void ViewWriter::addMany(std::uint32_t entry, std::int32_t a, std::int32_t b) {
    // The entry packs the count in bits 24 through 30 and the pool offset in the low 24 bits.
    // Every folded character gets the same source span [a, b).
    const std::uint32_t length = (entry >> 24) & 0x7F;
    const std::uint32_t offset = entry & 0xFFFFFF;
    for (std::uint32_t k = 0; k < length; ++k) {
        push(table_.pool[offset + k], a, b);
    }
}

void ViewWriter::addSlow(char32_t c, std::int32_t a, std::int32_t b) {
    // slow_ is reused between calls, so it must be cleared before foldSlow appends to it.
    slow_.clear();
    foldSlow(c, slow_);
    for (const char32_t f : slow_) {
        push(f, a, b);
    }
}

void ViewWriter::checkVcard(std::int32_t i) {
    const auto startsWith = [&](const char* word) {
        std::int32_t j = i;
        for (const char* p = word; *p; ++p, ++j) {
            // Matching ignores ASCII case and stops early at the end of the text.
            if (j >= n_ || !matchesAsciiNoCase(u_[j], *p)) {
                return false;
            }
        }
        return true;
    };
    if (startsWith("begin:vcard")) {
        vcard_ = true;
    } else if (startsWith("end:vcard")) {
        vcard_ = false;
    }
}

// A line break, with what rides on it: a folded vCard line (break and one space vanish),
// a quoted-printable soft break ("=" at the line's end joins the lines), or the "> " of
// quoted mail on the next line, which becomes part of the break.
std::int32_t ViewWriter::lineBreak(std::int32_t i) {
    queryToken_ = false;
    std::int32_t j = i + 1;
    // CR LF counts as one break.
    if (u_[i] == '\r' && j < n_ && u_[j] == '\n') {
        ++j;
    }
    if (vcard_ && j < n_ && isAsciiSpace(u_[j])) {
        return j + 1;
    }
    // The '=' must come from the unit right before the break and must not stand alone on its line.
    // Example: "ab=\r\ncd" gives the view "abcd"; the '=' is removed by truncate and no break is
    // pushed.
    if (!v_.chars.empty() && v_.chars.back() == '=' && v_.from(v_.size() - 1) == i - 1 && i >= 2 &&
        u_[i - 2] != '\n' && u_[i - 2] != '\r') {
        truncate(v_.chars.size() - 1);
        return j;
    }
    std::int32_t k = j;
    while (k < n_ && isAsciiSpace(u_[k])) {
        ++k;
    }
    std::int32_t end = j;
    // Example: "\n> > x" consumes both "> " markers, so the single '\n' maps to the span from the
    // break through the last space.
    if (k < n_ && u_[k] == '>') {
        while (k < n_ && (u_[k] == '>' || isAsciiSpace(u_[k]))) {
            ++k;
        }
        end = k;
    }
    push('\n', i, end);
    // Re-tested here so the next line can open or close a vCard.
    checkVcard(end);
    return end;
}

std::int32_t TextView::from(std::int32_t i) const {
    // upper_bound finds the first run starting after i, and the run before it holds i. The first
    // run must start at view 0 or earlier. Example: Run{view 5, source 20, width 2} maps i=7 to
    // 24.
    const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                     [](std::int32_t index, const Run& r) { return index < r.view; });
    const Run& r = *std::prev(it);
    return r.width > 0 ? r.source + (i - r.view) * r.width : r.source;
}

std::int32_t TextView::to(std::int32_t i) const {
    const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                     [](std::int32_t index, const Run& r) { return index < r.view; });
    const Run& r = *std::prev(it);
    // to returns an exclusive source end. In the example above, i=7 gives 26; a width-0 run gives
    // source plus extent.
    return r.width > 0 ? r.source + (i - r.view + 1) * r.width : r.source + r.extent;
}

void foldInto(QStringView text, TextView& view) {
    const Utf16Source source{reinterpret_cast<const char16_t*>(text.utf16()), std::int32_t(text.size())};
    // Units is given the pointer of the matching width and null for the other.
    ViewWriter(Units{source.p, nullptr, source.n}, view).run(source);
}

void foldInto(std::string_view utf8, TextView& view) {
    const Utf8Source source{reinterpret_cast<const unsigned char*>(utf8.data()), std::int32_t(utf8.size())};
    ViewWriter(Units{nullptr, source.p, source.n}, view).run(source);
}

TextView foldedView(QStringView text) {
    TextView view;
    foldInto(text, view);
    return view;
}

TextView foldedView(std::string_view utf8) {
    TextView view;
    foldInto(utf8, view);
    return view;
}

bool isValidUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        char32_t value = 0;
        // Leads C0 and C1 would only encode overlong two-byte forms, and F5 and above exceed
        // 0x10FFFF, so they fall to the rejecting branch.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            value = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            value = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            value = b & 0x07;
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (p[i + k] & 0x3F);
        }
        // The decoded value rejects overlong three- and four-byte forms, values past 0x10FFFF and
        // surrogates. Example: E0 80 80 decodes to 0, which is below 0x800, and ED A0 80 decodes
        // to 0xD800.
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace solvane::masking
