#include "custom_code/actions/mask_numbers.h"
#include "custom_code/actions/mask_values.h"

#include <algorithm>
#include <climits>
#include <cstdint>

// Payment cards: the layouts cards are printed in, with the Luhn check, read in clusters of
// digit groups.
namespace solvane::masking {

bool luhnOk(const char32_t* digits, int count) {
    int sum = 0;
    for (int k = 0; k < count; ++k) {
        int d = int(digits[count - 1 - k] - '0');
        if (k % 2 == 1) {
            d *= 2;
            if (d > 9) {
                d -= 9;
            }
        }
        sum += d;
    }
    return sum % 10 == 0;
}

namespace {

// The cluster at p follows groups of four letters and digits written like it ("GB03 IUZU
// 3182 7868 ..."), one of them mixing letters and digits: it is the rest of that code. The
// start of the code's first group, or -1.
std::int32_t groupedCodeBefore(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    bool mixed = false;
    for (int groups = 0; groups < 8; ++groups) {
        if (q < 5 || (c[q - 1] != ' ' && c[q - 1] != '-')) {
            break;
        }
        bool letters = false;
        bool digits = false;
        bool alnum = true;
        for (std::int32_t k = q - 5; k < q - 1; ++k) {
            letters = letters || isAsciiLetter(c[k]);
            digits = digits || isAsciiDigit(c[k]);
            alnum = alnum && isAsciiAlnum(c[k]);
        }
        if (!alnum || (q - 6 >= 0 && isAsciiAlnum(c[q - 6]))) {
            break; // not a group of four
        }
        if (!letters && !mixed) {
            return -1; // four digits: another group of the number itself
        }
        mixed = mixed || digits;
        q -= 5;
    }
    return mixed ? q : -1;
}

// The start of the code of letters and digits that ends right before p: the letters and
// digits glued to p, and the groups of them before it joined by single spaces or hyphens
// ("QA73 TPYB 8A23 ... 5F97" before "5"), at most 34 characters of them.
std::int32_t codeStartBefore(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    int read = 0;
    while (q > 0 && isAsciiAlnum(c[q - 1]) && read < 34) {
        --q;
        ++read;
    }
    while (q > 1 && (c[q - 1] == ' ' || c[q - 1] == '-') && isAsciiAlnum(c[q - 2]) && read < 34) {
        std::int32_t r = q - 1;
        while (r > 0 && isAsciiAlnum(c[r - 1]) && read < 34) {
            --r;
            ++read;
        }
        q = r;
    }
    return q;
}

// Where a code of letters and digits that starts at `from` can reach: when it has an IBAN's
// shape (a country's two capitals and two check digits), its country's registered length of
// letters and digits, read across spaces and hyphens; digits after that are a number of their
// own ("AE07 0331 2345 6789 0123 456 4111 1111 1111 1111"). Other codes reach anywhere.
std::int32_t codeReach(const TextView& v, std::int32_t from) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    if (from < 0 || from + 4 > n || !isAsciiDigit(c[from + 2]) || !isAsciiDigit(c[from + 3])) {
        return INT_MAX;
    }
    const int length = ibanLength(c[from], c[from + 1]);
    if (length == 0) {
        return INT_MAX;
    }
    int read = 0;
    std::int32_t k = from;
    while (k < n && read < length) {
        if (isAsciiAlnum(c[k])) {
            ++read;
        } else if (c[k] != ' ' && c[k] != '-') {
            break;
        }
        ++k;
    }
    return read == length ? k : INT_MAX;
}

struct Group {
    std::int32_t start;
    std::int32_t end;
    bool brokenBefore; // a line break stands between this group and the one before
    bool tabBefore;    // a tab does
    bool markBefore;   // a hyphen, dot or slash does
    bool splitBefore;  // only an invisible or direction mark does (read with marks as boundaries)
    // The kinds of separator before it: 1 space or line break, 2 hyphen, 4 dot, 8 slash, 16
    // tab, 32 parenthesis, 64 an invisible mark alone.
    std::uint8_t separator;
};

std::uint8_t separatorKinds(const char32_t* c, std::int32_t from, std::int32_t to) {
    std::uint8_t kinds = 0;
    for (std::int32_t k = from; k < to; ++k) {
        switch (c[k]) {
        case ' ':
        case '\n':
            kinds |= 1;
            break;
        case '-':
            kinds |= 2;
            break;
        case '.':
            kinds |= 4;
            break;
        case '/':
            kinds |= 8;
            break;
        case '\t':
            kinds |= 16;
            break;
        default:
            kinds |= 32;
            break;
        }
    }
    return kinds;
}

// The layouts cards are printed in: one unbroken run; groups of four ending in a group of one
// to five (4-4-5, 4-4-4-1 to 4-4-4-5) or 4-4-4-4-3; 4-6-4 and 4-6-5 (Diners, American Express).
bool cardLayout(const int* sizes, int count) {
    if (count == 1) {
        return true;
    }
    if (sizes[0] != 4) {
        return false;
    }
    if (count == 3 && sizes[1] == 6 && (sizes[2] == 4 || sizes[2] == 5)) {
        return true;
    }
    for (int k = 1; k + 1 < count; ++k) {
        if (sizes[k] != 4) {
            return false;
        }
    }
    const int last = sizes[count - 1];
    int total = last;
    for (int k = 0; k + 1 < count; ++k) {
        total += sizes[k];
    }
    return total >= 13 && ((count <= 4 && last >= 1 && last <= 5) || (count == 5 && last == 3));
}

} // namespace

void findCards(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    // The digit groups of the current cluster still needed: groups[k] is group base + k.
    std::vector<Group> groups;
    std::int64_t base = 0;
    std::int64_t lastGroup = -1;
    struct Candidate {
        std::int64_t first;
        std::int64_t last;
        int digits;
        int rank;         // 2: a printed layout, 1: the cluster without its short end groups
        bool oneLine;     // no line break between its groups
        bool uniform;     // one kind of separator throughout
        bool loose;       // another kind with a loose gap among them ("7485 926657 - 2007")
        bool throughMark; // read across an invisible or direction mark between two digits
    };
    std::vector<Candidate> pending;
    std::int64_t pendingLast = -1;
    std::vector<char32_t> digits;
    const auto group = [&](std::int64_t g) -> const Group& { return groups[size_t(g - base)]; };
    const auto size = [&](std::int64_t g) { return int(group(g).end - group(g).start); };
    bool hyphenBefore = false;    // the cluster goes on from a hyphenated code before it
    bool labelBefore = false;     // its first group is glued to letters ("CC5543...", "AE80 6263 ...")
    bool codeBefore = false;      // to letters that follow digits ("QA39ABCB0AN8249...")
    std::int32_t reach = INT_MAX; // where that label's or code's own digits end
    std::int64_t firstCell = -1;  // the first group after a tab or line break: another cell or line
    bool readThrough = false;     // the cluster is read across marks inside digits
    // Whether an invisible or direction mark stands between two digits of [from, to).
    const auto markInside = [&](std::int32_t from, std::int32_t to) {
        for (auto m = std::upper_bound(v.marks.begin(), v.marks.end(), from); m != v.marks.end() && *m < to;
             ++m) {
            if (isAsciiDigit(c[*m - 1]) && isAsciiDigit(c[*m])) {
                return true;
            }
        }
        return false;
    };
    const auto consider = [&](std::int64_t first, std::int64_t last, int count, int rank, bool oneLine,
                              bool uniform, bool loose = false) {
        if (count < 13 || count > 19 || c[group(first).start] == '0' || (first == 0 && hyphenBefore)) {
            return;
        }
        // In the first cell, a number glued to a label starts with it; one glued to a code is
        // part of that code.
        const bool inFirstCell = firstCell < 0 || first < firstCell;
        if (inFirstCell && group(first).start < reach && (codeBefore || (labelBefore && first > 0))) {
            return;
        }
        digits.clear();
        for (std::int64_t g = first; g <= last; ++g) {
            digits.insert(digits.end(), c + group(g).start, c + group(g).end);
        }
        if (luhnOk(digits.data(), int(digits.size()))) {
            const bool throughMark = readThrough && markInside(group(first).start, group(last).end);
            pending.push_back(Candidate{first, last, count, rank, oneLine, uniform, loose, throughMark});
            pendingLast = std::max(pendingLast, last);
        }
    };
    // Overlapping candidates are settled together: printed layouts first, then ones on one line
    // (a line may end one number and start another: "00973 3134 7249", line break, "4622 6477
    // 62282" holds no card of the last group of the one line and the first three of the next),
    // then one kind of separator throughout, then more digits, then the earlier one. A candidate
    // left out that reads as well as a kept one it overlaps (the same rank, lines and
    // separators; of another length only when it ends in a group of three digits or more, as a
    // group of one or two after a card is a count: "card 4111 1111 1111 1111 2 times") and
    // that the kept ones do not cover joins that one: the card is masked whichever reading is
    // right (either sixteen digits of "1234 4111 1111 1111 1111" may be the card, and so may
    // "2720 9560 6728 4099" or "9560 6728 4099 35438"). Two cards one after the other stay two,
    // as each reading between them is covered by them.
    std::vector<Candidate> chosen;
    std::vector<std::int32_t> owner; // per group from `low` on: the chosen candidate holding it, or -1
    const auto settle = [&]() {
        if (pending.empty()) {
            return;
        }
        std::stable_sort(pending.begin(), pending.end(), [](const Candidate& x, const Candidate& y) {
            if (x.rank != y.rank) {
                return x.rank > y.rank;
            }
            if (x.oneLine != y.oneLine) {
                return x.oneLine;
            }
            if (x.uniform != y.uniform) {
                return x.uniform;
            }
            if (x.digits != y.digits) {
                return x.digits > y.digits;
            }
            return x.first < y.first;
        });
        std::int64_t low = pending.front().first;
        for (const Candidate& k : pending) {
            low = std::min(low, k.first);
        }
        owner.assign(size_t(pendingLast - low + 1), -1);
        chosen.clear();
        const auto at = [&](std::int64_t g) -> std::int32_t& { return owner[size_t(g - low)]; };
        // First every candidate that overlaps none chosen before it, then the joins: a reading
        // across two cards ("1111 5500 0055 5555" of "4111 1111 1111 1111 5500 0055 5555
        // 5559" passes Luhn too) is covered by them once both are chosen.
        std::vector<bool> taken(pending.size(), false);
        for (size_t p = 0; p < pending.size(); ++p) {
            const Candidate& k = pending[p];
            bool free = true;
            for (std::int64_t g = k.first; g <= k.last && free; ++g) {
                free = at(g) < 0;
            }
            if (free) {
                for (std::int64_t g = k.first; g <= k.last; ++g) {
                    at(g) = std::int32_t(chosen.size());
                }
                chosen.push_back(k);
                taken[p] = true;
            }
        }
        for (size_t p = 0; p < pending.size(); ++p) {
            if (taken[p]) {
                continue;
            }
            const Candidate& k = pending[p];
            bool covered = true;
            std::int32_t tie = -1;
            for (std::int64_t g = k.first; g <= k.last; ++g) {
                const std::int32_t o = at(g);
                covered = covered && o >= 0;
                if (o >= 0 && tie < 0 && chosen[size_t(o)].rank == k.rank &&
                    chosen[size_t(o)].oneLine == k.oneLine && chosen[size_t(o)].uniform == k.uniform &&
                    (chosen[size_t(o)].digits == k.digits || size(k.last) >= 3)) {
                    tie = o;
                }
            }
            if (covered || tie < 0) {
                continue;
            }
            // Join k to the tied one, and with it every kept candidate the joined span reaches.
            std::int64_t first = std::min(chosen[size_t(tie)].first, k.first);
            std::int64_t last = std::max(chosen[size_t(tie)].last, k.last);
            for (bool grown = true; grown;) {
                grown = false;
                for (std::int64_t g = first; g <= last; ++g) {
                    const std::int32_t o = at(g);
                    if (o >= 0 && o != tie && chosen[size_t(o)].digits > 0) {
                        first = std::min(first, chosen[size_t(o)].first);
                        last = std::max(last, chosen[size_t(o)].last);
                        chosen[size_t(o)].digits = 0; // absorbed
                        grown = true;
                    }
                }
            }
            for (std::int64_t g = first; g <= last; ++g) {
                at(g) = tie;
            }
            chosen[size_t(tie)].first = first;
            chosen[size_t(tie)].last = last;
        }
        // A stretch read in another grouping than a card's is a weak reading of its digits, and
        // so is one whose separators change to a loose gap: the groups beyond it are a number of
        // their own as likely as the card's. Read across a mark between digits, it is the
        // weakest, as numbers are: a mark may part two numbers ("32", mark, a card, mark, "9").
        for (const Candidate& k : chosen) {
            if (k.digits > 0) {
                const int weakness = k.throughMark ? 2 : k.rank < 2 || (!k.uniform && k.loose) ? 1 : 0;
                out.push_back(Found{group(k.first).start, group(k.last).end, Kind::Card, 5, -1,
                                    std::uint8_t(weakness)});
            }
        }
        pending.clear();
        pendingLast = -1;
    };
    // The windows ending at group g in printed layouts. A line break may have split a group
    // ("7105 58\n63"): the layout is also tried with such groups joined again.
    std::int64_t lastBreak = -10; // the last group a wrapped line stands before
    const auto windowsEndingAt = [&](std::int64_t g) {
        if (size(g) >= 13) {
            consider(g, g, size(g), 2, true, true);
        }
        // Every layout of several groups has a group of four or six before its last one,
        // unless a wrapped line split a group.
        if (lastBreak < g - 5 && (g - 1 < base || (size(g - 1) != 4 && size(g - 1) != 6))) {
            return;
        }
        int count = 0;
        for (std::int64_t first = g; first >= base && first > g - 6; --first) {
            count += size(first);
            if (count > 19) {
                break;
            }
            // Printed layouts start with a group of four (or one a wrapped line split) and hold
            // thirteen digits or more.
            if (first == g || count < 13 || (size(first) != 4 && !group(first + 1).brokenBefore)) {
                continue;
            }
            int sizes[6] = {};
            int joined[6] = {};
            int parts = 0;
            int merged = 0;
            bool tabs = false;
            bool marks = false;
            bool broken = false;
            bool uniform = true;
            bool bare = true; // every wrapped line a line break alone (no list's "- " after it)
            // A tab or two characters or more between two groups (a wrapped line aside), and the
            // first group after the last line break, loose gap or change of separator.
            bool loose = false;
            std::int64_t tail = first;
            for (std::int64_t k = first; k <= g; ++k) {
                if (k > first && group(k).brokenBefore) {
                    tail = k;
                } else if (k > first && (group(k).tabBefore || group(k).start - group(k - 1).end >= 2)) {
                    loose = true;
                    tail = k;
                } else if (k > first + 1 && group(k).separator != group(first + 1).separator) {
                    tail = k;
                }
                sizes[parts++] = size(k);
                broken = broken || (k > first && group(k).brokenBefore);
                bare = bare && !(k > first && group(k).brokenBefore && group(k).separator != 1);
                tabs = tabs || (k > first && group(k).tabBefore);
                marks = marks || (k > first && group(k).markBefore);
                // a wrapped line is no separator anyone chose
                uniform = uniform && (k <= first + 1 || group(k).separator == group(first + 1).separator);
                if (k > first && group(k).brokenBefore) {
                    joined[merged - 1] += size(k);
                } else {
                    joined[merged++] = size(k);
                }
            }
            if (tabs && marks) {
                continue; // hyphens or dots beside a tab: the tab is a table's cell boundary
            }
            // Read across a line break, a loose gap or a change of separator, a window whose last
            // groups go on into more digits ends inside a number of their own: a date
            // ("...7455-\n2026-10" of "2026-10-21", "...8017/2026-12" of "2026-12-28"), an amount
            // ("...\n1" of "1 025,00").
            int tailDigits = 0;
            for (std::int64_t k = tail; k <= g; ++k) {
                tailDigits += size(k);
            }
            if (tail > first && goesOn(v, group(g).end, tailDigits <= 3)) {
                continue;
            }
            // A group split by a wrapped line joined again: a card printed in groups, or one
            // written compact ("40898498" + line break + "99542936"; not two items of a list).
            if (cardLayout(sizes, parts) ||
                (merged < parts && (merged > 1 || bare) && cardLayout(joined, merged))) {
                consider(first, g, count, 2, !broken, uniform, loose);
            }
        }
    };
    // A stretch of the cluster between tabs (table cells) and line breaks, in another grouping (separators
    // doubled or left out: "4111 1111 11111111"), without the short groups at its ends, which
    // a card has none of; its groups of three digits or more (a date range has groups of two).
    const auto wholeStretch = [&](std::int64_t from, std::int64_t to) {
        if (from < base || to - from >= 12) {
            return;
        }
        while (from < to && size(from) <= 2) {
            ++from;
        }
        while (to > from && size(to) <= 2) {
            --to;
        }
        int count = 0;
        bool longEnough = true;
        for (std::int64_t k = from; k <= to; ++k) {
            count += size(k);
            longEnough = longEnough && size(k) >= 3;
        }
        if (longEnough) {
            consider(from, to, count, 1, true, false);
        }
    };
    // A cluster: digit groups joined by spaces, hyphens, dots, slashes or line breaks, read from
    // its first digit at p (split: with an invisible or direction mark inside digits as a group
    // boundary). Read one group at a time; the windows ending at each new group are tried as it
    // comes. Whether a mark stands inside its digits.
    const bool anyMarks = !v.marks.empty();
    std::int32_t resume = 0;
    const auto readCluster = [&](std::int32_t p, bool split) {
        readThrough = !split;
        // An invisible or direction mark in front is a boundary.
        const char32_t first = anyMarks && v.markBefore(p) ? U' ' : before(v, p);
        // A hyphen after digits, or after a code of letters and digits, joins the cluster to
        // that code ("INV-2021-..."); after a word, a space or nothing it is a label's or a
        // list's ("Visa-4089...", "-4592 6080 ...").
        const char32_t beforeHyphen = first == '-' ? before(v, p - 1) : 0;
        hyphenBefore = first == '-' && !v.markBefore(p - 1) &&
                       (isAsciiDigit(beforeHyphen) || (isAsciiLetter(beforeHyphen) && gluedToCode(v, p - 1)));
        labelBefore = isAsciiLetter(first);
        std::int32_t codeStart = -1;
        codeBefore = first != ' ' && gluedToCode(v, p);
        if (labelBefore || codeBefore) {
            codeStart = codeStartBefore(v, p);
        } else if (const std::int32_t grouped = groupedCodeBefore(v, p); grouped >= 0) {
            codeBefore = true;
            codeStart = grouped;
        }
        reach = codeStart >= 0 ? codeReach(v, codeStart) : INT_MAX;
        firstCell = -1;
        groups.clear();
        base = 0;
        lastGroup = -1;
        std::int32_t q = p;
        std::int32_t clusterEnd = p;
        bool broken = false;
        bool tabbed = false;
        bool marked = false;
        bool invisible = false;
        std::uint8_t separator = 0;
        bool more = true;
        bool sawMark = false;
        std::int64_t stretch = 0; // since the last tab or line break
        while (more) {
            std::int32_t e = q;
            while (e < n && isAsciiDigit(c[e])) {
                ++e;
                if (anyMarks && e < n && isAsciiDigit(c[e]) && v.markBefore(e)) {
                    sawMark = true;
                    if (split) {
                        break;
                    }
                }
            }
            groups.push_back(Group{q, e, broken, tabbed, marked, invisible, separator});
            ++lastGroup;
            if (broken) {
                lastBreak = lastGroup;
            }
            std::int32_t next = -1;
            tabbed = false;
            marked = false;
            invisible = e < n && isAsciiDigit(c[e]);
            const Gap gap = invisible ? Gap::Light : gapAt(v, e, next, &tabbed, &marked);
            if (invisible) {
                next = e;
            }
            separator = invisible ? 64 : next > e ? separatorKinds(c, e, next) : 0;
            clusterEnd = e;
            more = gap == Gap::Light || gap == Gap::Dot || gap == Gap::Slash || gap == Gap::Break;
            tabbed = more && tabbed;
            marked = more && marked;
            if ((tabbed || (more && gap == Gap::Break)) && firstCell < 0) {
                firstCell = lastGroup + 1;
            }
            if (tabbed || (more && gap == Gap::Break)) {
                wholeStretch(stretch, lastGroup);
                stretch = lastGroup + 1;
            }
            windowsEndingAt(lastGroup);
            // No window starting from here on reaches back to the pending ones.
            if (!pending.empty() && lastGroup - 6 > pendingLast) {
                settle();
            }
            if (pending.empty() && groups.size() > 64) {
                groups.erase(groups.begin(), groups.end() - 7);
                base = lastGroup - 6;
            }
            broken = gap == Gap::Break;
            q = next;
        }
        const char32_t after = clusterEnd >= n                        ? 0
                               : anyMarks && v.markBefore(clusterEnd) ? U' '
                                                                      : c[clusterEnd];
        resume = clusterEnd;
        if (after == '-') {
            // the last groups belong to a longer hyphenated code
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const Candidate& k) { return k.last == lastGroup; }),
                          pending.end());
        }
        wholeStretch(stretch, lastGroup);
        settle();
        return sawMark;
    };
    for (const std::int32_t p : starts.numbers) {
        if (p < resume || !isAsciiDigit(c[p])) {
            continue;
        }
        // Digits glued but for an invisible or direction mark are read as one group, and then
        // again with the mark as a boundary: a card may end or start there.
        if (readCluster(p, false)) {
            readCluster(p, true);
        }
    }
}

} // namespace solvane::masking
