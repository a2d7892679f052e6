#include "custom_code/actions/mask_values.h"

#include <array>

// IBANs: the country's registered length, the MOD 97-10 check, and the ways accounts are
// printed (groups of four, lines wrapped, small letters, a label glued in front).
namespace solvane::masking {
namespace {

// ---------------------------------------------------------------------------------------
// IBAN registry

int ibanLengthOfCode(char32_t a, char32_t b) {
    struct Entry {
        char code[3];
        int length;
    };
    static constexpr Entry table[] = {
        {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
        {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
        {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
        {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
        {"GT", 28}, {"HN", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26},
        {"IT", 27}, {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20},
        {"LU", 20}, {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20},
        {"MR", 27}, {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24},
        {"PL", 28}, {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24},
        {"SC", 31}, {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25},
        {"SV", 28}, {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20},
        {"YE", 30}};
    static const std::array<std::uint8_t, 26 * 26> lengths = [] {
        std::array<std::uint8_t, 26 * 26> t{};
        for (const Entry& e : table) {
            t[size_t((e.code[0] - 'A') * 26 + (e.code[1] - 'A'))] = std::uint8_t(e.length);
        }
        return t;
    }();
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') {
        return 0;
    }
    return lengths[size_t((a - 'A') * 26 + (b - 'A'))];
}

char32_t upper(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int ibanValue(char32_t c) {
    return isAsciiDigit(c) ? int(c - '0') : int(upper(c) - 'A' + 10);
}

} // namespace

int ibanLength(char32_t first, char32_t second) {
    return ibanLengthOfCode(first, second);
}

void findIbans(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    constexpr int kMax = 34;
    std::array<char32_t, kMax + 1> chars{};
    std::array<std::int32_t, kMax + 1> ends{};
    std::array<bool, kMax + 1> gapBefore{};
    const bool anyMarks = !v.marks.empty();
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.letters) {
        if (p < resume) {
            continue;
        }
        // Two letters, then the two check digits (a space between them is allowed, and a
        // wrapped line anywhere in these four).
        if (!isAsciiLetter(c[p])) {
            continue;
        }
        const std::int32_t second = c[p + 1] == '\n' && p + 2 < n ? p + 2 : p + 1;
        if (!isAsciiLetter(c[second])) {
            continue;
        }
        std::int32_t q = second + 1;
        if (q + 1 < n && (c[q] == ' ' || c[q] == '\n')) {
            ++q;
        }
        if (q + 1 >= n || !isAsciiDigit(c[q]) || !isAsciiDigit(c[q + 1])) {
            continue;
        }
        // An invisible or direction mark in front is a boundary.
        const char32_t prev = v.markBefore(p) ? U' ' : (p > 0 ? c[p - 1] : 0);
        if (isAsciiDigit(prev) || prev == '_') {
            continue;
        }
        // Small letters after a dot glued to a word are the end of a name with dots (the
        // domain's "ae" of "du.ae"), not a country.
        if (prev == '.' && c[p] >= 'a' && p > 1 && isAsciiAlnum(c[p - 2]) && !v.markBefore(p)) {
            continue;
        }
        const bool glued = isAsciiLetter(prev); // a label glued in front ("IBANAE07...")
        const bool spaced = q != p + 2;         // "AE 07 ...", or wrapped
        bool wrapped = second != p + 1 || c[q - 1] == '\n';
        const char32_t a = upper(c[p]);
        const char32_t b = upper(c[second]);
        const int registered = ibanLengthOfCode(a, b);
        // The characters of the IBAN, across the spaces, hyphens, dots and line breaks it
        // is printed with; `capitals` of them before the first small letter.
        chars[0] = a;
        chars[1] = b;
        ends[0] = p + 1;
        ends[1] = second + 1;
        gapBefore[0] = gapBefore[1] = false;
        int count = 2;
        int capitals = c[p] >= 'a' || c[second] >= 'a' ? 0 : -1;
        int unwrapped = wrapped ? 2 : kMax + 1; // characters before the first line break
        std::int32_t r = q;
        bool gap = spaced;
        while (r < n && count < kMax + 1) {
            if (isAsciiAlnum(c[r])) {
                if (capitals < 0 && c[r] >= 'a') {
                    capitals = count;
                }
                chars[size_t(count)] = upper(c[r]);
                ends[size_t(count)] = r + 1;
                gapBefore[size_t(count)] = gap || (anyMarks && v.markBefore(r));
                ++count;
                gap = false;
                ++r;
                continue;
            }
            std::int32_t s = r;
            int spaces = 0;
            while (s < n && (c[s] == ' ' || c[s] == '\t' || c[s] == '-' || c[s] == '.') && spaces < 3) {
                ++s;
                ++spaces;
            }
            if (s < n && c[s] == '\n') {
                ++s;
                while (s < n && c[s] == ' ' && spaces < 5) {
                    ++s;
                    ++spaces;
                }
                if (!wrapped) {
                    wrapped = true;
                    unwrapped = count;
                }
            }
            if (s == r || s >= n || !isAsciiAlnum(c[s])) {
                break;
            }
            r = s;
            gap = true;
        }
        if (capitals < 0) {
            capitals = count;
        }
        if (!isAsciiDigit(chars[2]) || !isAsciiDigit(chars[3]) || count < 15) {
            continue;
        }
        // MOD 97-10 over the rearranged characters: BBAN, then country and check digits.
        const std::int64_t tail = (std::int64_t(ibanValue(a)) * 100 + ibanValue(b)) * 100 +
                                  ibanValue(chars[2]) * 10 + ibanValue(chars[3]);
        std::int64_t rem = 0;
        int best = -1;
        for (int k = 4; k < count; ++k) {
            const int value = ibanValue(chars[size_t(k)]);
            rem = (rem * (value >= 10 ? 100 : 10) + value) % 97;
            const int length = k + 1;
            const bool checksum = (rem * 1000000 + tail) % 97 == 1;
            if (!checksum || length < 15) {
                continue;
            }
            // The country's registered length, at a word end: lines may wrap inside it. Small
            // letters and a glued label are read only this way, and not together: prose
            // passes a bare checksum one time in 97.
            const bool wordEnd = length == count || gapBefore[size_t(length)];
            if (length == registered) {
                // At its registered length an account may also have letters glued on
                // ("...0123 456ok", "...7654 32x204", "...9847 Dx204"): it ends there.
                const bool lettersAfter = !wordEnd && isAsciiLetter(chars[size_t(length)]);
                const bool lower = capitals < length;
                if ((wordEnd || lettersAfter) && !(lower && (glued || spaced))) {
                    best = length;
                    break;
                }
            }
            // Otherwise in capitals on one line, ending at a word end, the longest that passes:
            // the plain pattern with its cut-back.
            if (!glued && length <= capitals && length <= unwrapped && wordEnd) {
                best = length;
            }
        }
        if (best < 0) {
            continue;
        }
        out.push_back(Found{p, ends[size_t(best - 1)], Kind::Iban, 1});
        resume = ends[size_t(best - 1)];
    }
}

} // namespace solvane::masking
