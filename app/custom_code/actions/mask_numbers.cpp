/*
 * Reads runs of digits and the gaps between them for the number scanners. gapAt classifies what
 * stands between two digits, and readRun steps from digit to digit through it to fill a DigitRun
 * with each digit's position and the gap, tab and invisible mark before it. The smaller predicates
 * use the view and a run to judge where a number may begin, end or go on. settleReadings turns one
 * scanner's overlapping readings into Found values, using reachesAcrossGap to decide which of them
 * may join.
 */
#include "custom_code/actions/mask_numbers.h"

#include <algorithm>

namespace solvane::masking {

// Classifies the non-digits from p up to the next digit, eight at most, and sets next to that
// digit. tabbed and marked, when given, tell whether a tab, or a hyphen, dot or slash, stood
// there. A digit at p gives None and leaves the flags untouched. Example: at the space of "12 -
// 34" it sees three light characters and returns Light with marked set.
Gap gapAt(const TextView& v, std::int32_t p, std::int32_t& next, bool* tabbed, bool* marked) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    if (p >= n) {
        return Gap::Stop;
    }
    if (isAsciiDigit(c[p])) {
        next = p;
        return Gap::None;
    }
    if (c[p] == ' ' && p + 1 < n && isAsciiDigit(c[p + 1])) {
        next = p + 1; // the most common gap: one space
        if (tabbed != nullptr) {
            *tabbed = false;
        }
        if (marked != nullptr) {
            *marked = false;
        }
        return Gap::Light;
    }
    int light = 0;
    int tabs = 0;
    int hyphens = 0;
    int breaks = 0;
    int dots = 0;
    int slashes = 0;
    int opens = 0;
    int closes = 0;
    std::int32_t q = p;
    for (; q < n && q - p < 8 && !isAsciiDigit(c[q]); ++q) {
        switch (c[q]) {
        case '\t':
            ++tabs;
            ++light;
            break;
        case '-':
            ++hyphens;
            ++light;
            break;
        case ' ':
            ++light;
            break;
        case '\n':
            ++breaks;
            break;
        case '.':
            ++dots;
            break;
        case '/':
            ++slashes;
            break;
        case '(':
            ++opens;
            break;
        case ')':
            ++closes;
            break;
        // Any character besides a tab, hyphen, space, line break, dot, slash or bracket ends the
        // number at once.
        default:
            return Gap::Stop;
        }
    }
    // No gap inside a number has more than four light characters, two line breaks, two dots or
    // slashes together, or two of one bracket; running out of text also stops.
    if (q >= n || !isAsciiDigit(c[q]) || light > 4 || breaks > 1 || dots + slashes > 1 || opens > 1 ||
        closes > 1) {
        return Gap::Stop;
    }
    if (closes > 0 && c[p] != ')' && !(c[p] == '.' && c[p + 1] == ')')) {
        return Gap::Stop; // ")" closes the group just read
    }
    next = q;
    if (tabbed != nullptr) {
        *tabbed = tabs > 0;
    }
    if (marked != nullptr) {
        *marked = hyphens + dots + slashes > 0;
    }
    // Brackets outrank a line break, which outranks a dot, so "12.\n34" is a Break.
    if (closes > 0 && opens > 0) {
        return Gap::CloseOpen;
    }
    if (closes > 0) {
        return Gap::Close;
    }
    if (opens > 0) {
        return Gap::Open;
    }
    if (breaks > 0) {
        return Gap::Break;
    }
    if (dots > 0) {
        return Gap::Dot;
    }
    return slashes > 0 ? Gap::Slash : Gap::Light;
}

bool heavy(Gap g) {
    return g == Gap::Dot || g == Gap::Slash || g == Gap::Break;
}

// "12 - 34" (next - p is 3) or a tabbed gap is loose; "12-34" and "12 34" are not.
bool loose(Gap g, std::int32_t p, std::int32_t next, bool tabbed) {
    return (g == Gap::Light || g == Gap::Dot || g == Gap::Slash) && (tabbed || next - p >= 2);
}

bool DigitRun::gluedAfter(const TextView& v, int k) const {
    const std::int32_t next = pos[size_t(k)] + 1;
    return next < v.size() && isAsciiDigit(v.chars[size_t(next)]) && !v.markBefore(next);
}

// gapAfter keeps the gap after the last digit read; it is Stop only when the text, not maxDigits,
// ended the run.
void readRun(const TextView& v, std::int32_t p, int maxDigits, DigitRun& run) {
    run.count = 0;
    run.gapAfter = Gap::Stop;
    bool open = p > 0 && v.chars[size_t(p - 1)] == '(';
    // "(+971) 50 ..." or "(+1 (571) 143-0192)": a "(" before the plus closes after the country
    // code or wraps the whole number.
    bool aroundCode = p > 1 && v.chars[size_t(p - 1)] == '+' && v.chars[size_t(p - 2)] == '(';
    const bool anyMarks = !v.marks.empty();
    std::int32_t q = p;
    Gap gap = Gap::None;
    bool tab = false;
    while (true) {
        run.digits[size_t(run.count)] = v.chars[size_t(q)];
        run.pos[size_t(run.count)] = q;
        run.gapBefore[size_t(run.count)] = gap;
        run.tabBefore[size_t(run.count)] = tab;
        // The first digit never carries a mark, even when one stands before p.
        run.markBefore[size_t(run.count)] = anyMarks && run.count > 0 && v.markBefore(q);
        ++run.count;
        std::int32_t next = -1;
        tab = false;
        gap = gapAt(v, q + 1, next, &tab);
        // Example "(+971) 50" with p at the 9: the ")" after three digits closes the bracket
        // around the code and the run goes on to "50". After four digits with no "(" open, the
        // same ")" stops it.
        if (gap == Gap::Close || gap == Gap::CloseOpen) {
            const bool closes = open || (aroundCode && run.count <= 3);
            gap = !closes ? Gap::Stop : gap;
            open = gap == Gap::CloseOpen;
            aroundCode = false;
        } else if (gap == Gap::Open) {
            gap = open ? Gap::Stop : Gap::Open;
            open = gap == Gap::Open;
        }
        if (gap == Gap::Stop || run.count == maxDigits) {
            run.gapAfter = gap;
            return;
        }
        q = next;
    }
}

// True for the "3" of "12ab345": letters glued to a digit come before it. More than sixteen
// letters, a mark among them, or no letters gives false.
bool gluedToCode(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    while (q > 0 && isAsciiLetter(c[q - 1]) && !v.markBefore(q)) {
        --q;
        if (p - q > 16) {
            return false;
        }
    }
    return q < p && q > 0 && isAsciiDigit(c[q - 1]) && !v.markBefore(q);
}

bool numberMayStartAt(const TextView& v, std::int32_t p) {
    const char32_t c = before(v, p);
    // An invisible mark before p lets a number start even after a digit, "_" or "+".
    return (!isAsciiDigit(c) && c != '_' && c != '+') || v.markBefore(p);
}

// end is the position after the last digit. A single space, hyphen, dot or slash, or a ")", leads
// on to more digits and so does not end them.
bool endsDigits(const TextView& v, std::int32_t end) {
    if (v.markBefore(end)) {
        return true; // an invisible or direction mark ends them
    }
    std::int32_t next = -1;
    bool tabbed = false;
    const Gap gap = gapAt(v, end, next, &tabbed);
    return gap == Gap::Stop || gap == Gap::Open || gap == Gap::CloseOpen || gap == Gap::Break ||
           loose(gap, end, next, tabbed);
}

// True when the character at end is a separator with a digit glued after it, as in "12.50"; a
// space counts only with spaceToo.
bool goesOn(const TextView& v, std::int32_t end, bool spaceToo) {
    if (end + 1 >= v.size() || !isAsciiDigit(v.chars[size_t(end + 1)]) || v.markBefore(end) ||
        v.markBefore(end + 1)) {
        return false;
    }
    const char32_t c = v.chars[size_t(end)];
    return c == '.' || c == ',' || c == ':' || c == '/' || c == '-' || (spaceToo && c == ' ');
}

// From the last break, slash or loose gap after digit from, it asks whether the text goes on past
// digit last. A space counts only when that trailing group is three digits or fewer; with no such
// gap the answer is false.
bool endsInNeighbour(const TextView& v, const DigitRun& run, int from, int last) {
    for (int j = last; j > from; --j) {
        const Gap g = run.gapBefore[size_t(j)];
        if (g == Gap::Break || g == Gap::Slash || run.looseBefore(j)) {
            return goesOn(v, run.pos[size_t(last)] + 1, last - j + 1 <= 3);
        }
    }
    return false;
}

// True at the "3" of "12 34" or "12-34": p starts a later group of the same number.
bool laterGroup(const TextView& v, std::int32_t p) {
    return p >= 2 && (v.chars[size_t(p - 1)] == ' ' || v.chars[size_t(p - 1)] == '-') &&
           isAsciiDigit(v.chars[size_t(p - 2)]) && !v.markBefore(p) && !v.markBefore(p - 1);
}

// This is the first digit index, from 1 up to last, preceded by a line break or by a mark with no
// other gap.
int boundaryInside(const DigitRun& run, int last) {
    for (int k = 1; k <= last; ++k) {
        if ((run.markBefore[size_t(k)] && run.gapBefore[size_t(k)] == Gap::None) ||
            run.gapBefore[size_t(k)] == Gap::Break) {
            return k;
        }
    }
    return -1;
}

// from and to bound the values a reading [start, end) overlaps. Digits it adds count as across a
// gap when the stretch between is two characters or more, or holds a tab, line break or slash.
// Example: with " / 2061" after to, after lands three characters on, so the reading reaches
// across; a single space does not.
bool reachesAcrossGap(const TextView& v, std::int32_t from, std::int32_t to, std::int32_t start,
                      std::int32_t end) {
    const auto parts = [&](std::int32_t a, std::int32_t b) {
        if (b - a >= 2) {
            return true;
        }
        for (std::int32_t q = a; q < b; ++q) {
            const char32_t ch = v.chars[size_t(q)];
            if (ch == '\t' || ch == '\n' || ch == '/') {
                return true;
            }
        }
        return false;
    };
    std::int32_t after = to; // the first digit it adds after them
    while (after < end && !isAsciiDigit(v.chars[size_t(after)])) {
        ++after;
    }
    std::int32_t before = from; // after the last digit it adds before them
    while (before > start && !isAsciiDigit(v.chars[size_t(before - 1)])) {
        --before;
    }
    return (after < end && parts(to, after)) || (before > start && parts(before, from));
}

void settleReadings(const TextView& v, std::vector<Reading>& readings, Kind kind, std::int8_t priority,
                    std::vector<Found>& out) {
    std::sort(readings.begin(), readings.end(),
              [](const Reading& a, const Reading& b) { return a.start < b.start; });
    std::vector<Reading> group;
    std::vector<Reading> kept;
    // A strength of 2 gives weakness 0, the best, and the cut strength maps the same way.
    const auto value = [&](const Reading& r) {
        return Found{r.start,  r.end,    kind,
                     priority, -1,       std::uint8_t(2 - r.strength),
                     -1,       r.cutEnd, std::uint8_t(2 - r.cutStrength)};
    };
    // A lone reading is kept as it is. Otherwise readings go strongest first, then by higher
    // layout, and each one either joins the first kept reading it overlaps or is dropped.
    const auto settleGroup = [&] {
        if (group.size() == 1) {
            out.push_back(value(group[0]));
            return;
        }
        std::stable_sort(group.begin(), group.end(), [](const Reading& a, const Reading& b) {
            return a.strength != b.strength ? a.strength > b.strength : a.layout > b.layout;
        });
        kept.clear();
        for (const Reading& r : group) {
            auto overlapping = std::find_if(kept.begin(), kept.end(), [&](const Reading& k) {
                return k.start < r.end && r.start < k.end;
            });
            // A reading joins only when neither side forbids joins. It must also have strength 1
            // or more, or match the kept reading's strength and layout, and it must not add digits
            // across a wide gap.
            if (overlapping == kept.end()) {
                kept.push_back(r);
            } else if (!r.joinsNone && !overlapping->joinsNone &&
                       (r.strength >= 1 ||
                        (overlapping->strength == r.strength && overlapping->layout == r.layout)) &&
                       !reachesAcrossGap(v, overlapping->start, overlapping->end, r.start, r.end)) {
                overlapping->start = std::min(overlapping->start, r.start);
                overlapping->end = std::max(overlapping->end, r.end);
                overlapping->cutEnd = -1; // a cut of one reading no longer stands for the union
            }
        }
        // A joined reading may now reach another kept one: join those too.
        std::sort(kept.begin(), kept.end(),
                  [](const Reading& a, const Reading& b) { return a.start < b.start; });
        // kept is never empty here, because the first reading of a group is always kept. Merged
        // readings take the higher strength and lose their cut.
        Reading current = kept.front();
        for (size_t k = 1; k < kept.size(); ++k) {
            if (kept[k].start < current.end) {
                current.end = std::max(current.end, kept[k].end);
                current.strength = std::max(current.strength, kept[k].strength);
                current.cutEnd = -1;
            } else {
                out.push_back(value(current));
                current = kept[k];
            }
        }
        out.push_back(value(current));
    };
    std::int32_t groupEnd = -1;
    for (const Reading& r : readings) {
        // groupEnd is the furthest end seen so far, so readings chained by overlap settle
        // together. A reading that starts exactly at groupEnd opens a new group.
        if (!group.empty() && r.start >= groupEnd) {
            settleGroup();
            group.clear();
        }
        group.push_back(r);
        groupEnd = std::max(groupEnd, r.end);
    }
    if (!group.empty()) {
        settleGroup();
    }
}

} // namespace solvane::masking
