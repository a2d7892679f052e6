#include "custom_code/actions/mask_find.h"

#include "custom_code/actions/mask_numbers.h"

#include "custom_code/actions/mask_word_matcher.h"

#include <algorithm>
#include <map>

namespace solvane::masking {
namespace {

// Whether `h` starts at a group of the value `k` read whole, after its first and before its
// last, and ends beyond it.
bool startsInside(const TextView& v, const Found& k, const Found& h) {
    if (k.weakness > 0 || h.start <= k.start || h.start >= k.end || h.end <= k.end) {
        return false;
    }
    for (std::int32_t q = h.start + 1; q < k.end; ++q) {
        if (!isAsciiDigit(v.chars[size_t(q - 1)]) && isAsciiDigit(v.chars[size_t(q)])) {
            return true;
        }
    }
    return false;
}

// The scanners' values settled (see findValues), in text order.
std::vector<Found> settle(const TextView& view, std::vector<Found>& hits) {
    std::stable_sort(hits.begin(), hits.end(), [](const Found& a, const Found& b) {
        if (a.weakness != b.weakness) {
            return a.weakness < b.weakness;
        }
        return a.priority != b.priority ? a.priority < b.priority : a.start < b.start;
    });
    // Kept values never overlap each other, so only the neighbours of a new one need checking.
    std::map<std::int32_t, Found> kept;
    std::vector<const Found*> left;
    for (const Found& h : hits) {
        auto next = kept.lower_bound(h.start);
        const bool overlapsNext = next != kept.end() && next->second.start < h.end;
        const bool overlapsPrevious = next != kept.begin() && std::prev(next)->second.end > h.start;
        if (overlapsNext || overlapsPrevious) {
            left.push_back(&h);
        } else {
            kept.emplace(h.start, h);
        }
    }
    // Places a value left out: joins it to the ones it overlaps where it reaches beyond them.
    // False when it yields to them and would leave some of its digits unmasked.
    const auto join = [&](const Found& h) {
        // A card read in a grouping no card is printed in never joins; a number read across an
        // invisible mark between digits, or stopping short of its digits in an unusual layout,
        // joins values as weak and card readings (any digits of a card's length and checksum),
        // not the better values it yields to.
        if (h.kind == Kind::Text || (h.weakness > 0 && h.kind == Kind::Card)) {
            return true;
        }
        auto first = kept.upper_bound(h.start);
        if (first != kept.begin() && std::prev(first)->second.end > h.start) {
            --first;
        }
        auto last = first;
        std::int32_t coveredTo = h.start;
        bool covered = true;
        const Found* best = nullptr;
        for (; last != kept.end() && last->second.start < h.end; ++last) {
            const Found& k = last->second;
            if (k.kind == Kind::Text) {
                return false; // text shaped like a placeholder is the user's own: never joined
            }
            if (h.weakness > 1 && h.weakness > k.weakness) {
                return false;
            }
            covered = covered && k.start <= coveredTo;
            coveredTo = std::max(coveredTo, k.end);
            best = best == nullptr || k.priority < best->priority ? &k : best;
        }
        if (best == nullptr || (covered && coveredTo >= h.end)) {
            return true;
        }
        // A reading that reaches beyond them across a loose gap, a line break or a slash
        // yields: what it adds is a number of its own beside the value (an IBAN's last groups
        // read with "– 2061" or "– 0093" as a local number, a card's with "\t7 262" of an
        // amount).
        if (reachesAcrossGap(view, first->second.start, std::prev(last)->second.end, h.start, h.end)) {
            return true;
        }
        // A weak reading that starts at an inner group of a value read whole and runs on past
        // its end yields: those groups are the value's own ("0062805" of "784-1983-0062805-8"),
        // and what it adds is a number beside the value ("784-1983-0062805-8 1234"). One that
        // starts at the value's last group may as well be a number after it ("4111 1111 1111
        // 1111 0044 20 7946 0958": both are masked).
        if (h.weakness > 0 && startsInside(view, first->second, h)) {
            return true;
        }
        // A weak reading that reaches beyond them by three digits or fewer yields: what it
        // would add is a short number beside them ("3703 002251 84957/315", a card's groups
        // read as "00225 184957 315"; "001." of "001.054 186 3211"), and no four digits of it
        // are left.
        if (h.weakness > 0) {
            const std::int32_t from = h.start;
            int beyond = 0;
            auto k = first;
            for (std::int32_t q = from; q < h.end && beyond <= 3; ++q) {
                while (k != last && k->second.end <= q) {
                    ++k;
                }
                const bool inside = k != last && k->second.start <= q;
                beyond += !inside && isAsciiDigit(view.chars[size_t(q)]) ? 1 : 0;
            }
            if (beyond <= 3) {
                return true;
            }
        }
        Found joined = *best;
        joined.start = std::min(h.start, first->second.start);
        joined.end = std::max(h.end, std::prev(last)->second.end);
        kept.erase(first, last);
        kept.emplace(joined.start, joined);
        return true;
    };
    for (const Found* h : left) {
        if (join(*h) || h->cutEnd <= h->start) {
            continue;
        }
        // It yields: the same number cut back before the boundary it was read across stands in.
        Found cut = *h;
        cut.end = h->cutEnd;
        cut.weakness = h->cutWeakness;
        cut.cutEnd = -1;
        auto next = kept.lower_bound(cut.start);
        const bool overlaps = (next != kept.end() && next->second.start < cut.end) ||
                              (next != kept.begin() && std::prev(next)->second.end > cut.start);
        if (overlaps) {
            join(cut);
        } else {
            kept.emplace(cut.start, cut);
        }
    }
    std::vector<Found> ordered;
    ordered.reserve(kept.size());
    for (const auto& entry : kept) {
        ordered.push_back(entry.second);
    }
    return ordered;
}

} // namespace

std::vector<Found> findValues(const TextView& view, const MaskWordMatcher& words) {
    std::vector<Found> hits;
    thread_local Starts starts;
    indexStarts(view, starts);
    findPlaceholderShapes(view, starts, hits);
    findEmails(view, starts, hits);
    findIbans(view, starts, hits);
    findEmiratesIds(view, starts, hits);
    findUaePhones(view, starts, hits);
    findInternationalPhones(view, starts, hits);
    findCards(view, starts, hits);
    const std::vector<Found> values = settle(view, hits);
    const std::vector<MaskWordMatcher::Span> names = words.find(view, values);
    // Names stand where no value does: the two lists merge in text order.
    std::vector<Found> all;
    all.reserve(values.size() + names.size());
    auto v = values.begin();
    for (const MaskWordMatcher::Span& name : names) {
        for (; v != values.end() && v->start < name.start; ++v) {
            all.push_back(*v);
        }
        all.push_back(Found{name.start, name.end, Kind::Name, 6, name.word});
    }
    all.insert(all.end(), v, values.end());
    for (size_t k = 0; k < all.size(); ++k) {
        Found& h = all[k];
        if (h.kind == Kind::Email && h.from >= 0) {
            // It starts with a letter, digit or underscore: a slash after a name stays.
            std::int32_t from = std::max(h.from, k > 0 ? all[k - 1].end : 0);
            while (from < h.start && !isAsciiAlnum(view.chars[size_t(from)]) &&
                   view.chars[size_t(from)] != '_') {
                ++from;
            }
            h.start = from;
        }
    }
    return all;
}

} // namespace solvane::masking
