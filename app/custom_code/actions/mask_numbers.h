#pragma once

#include "custom_code/actions/mask_text_view.h"

#include "custom_code/actions/mask_values.h"

#include <array>
#include <cstdint>
#include <vector>

// What the number scanners (phones, Emirates IDs, cards) share: the digits of a number read
// across the separators people write between them, and where a number may start and end.
//
// A number may start after anything but a digit, an underscore or a plus glued to it, or
// letters that themselves follow a digit (a code such as "1Z340AA0522134350"). It may start
// right after another number ("1. 050 ...", "Room 12 050 ...", "0544699385/0545656792"): which
// reading holds is the scanners' and the overlap rules' business, not a boundary's. An
// invisible or direction mark between two characters is a boundary wherever it stands, while a
// number read across it stays one number.
namespace solvane::masking {

// What separates two digits of one number as people write it.
enum class Gap : std::uint8_t {
    None,      // glued (an invisible mark between counts as glued here; see DigitRun::markBefore)
    Light,     // one to three spaces or hyphens ("050 123", "050-123", "050 - 123", "050  123")
    Dot,       // "050.123"
    Slash,     // "04/1234567"
    Break,     // a line break (with quoted mail's "> " folded into it)
    Open,      // "(" before the digit: "+971 (50)", "(0)"
    Close,     // ")" after the previous digit: "(04) 123"
    CloseOpen, // both: "(0)(771)", "(+1) (990)"
    Stop,      // anything else ends the number
};

// The gap starting at p (just after a digit); next is set to the following digit. A gap is a
// few separator characters: spaces, tabs and hyphens (doubled too), and at most one line
// break, one dot or slash, one parenthesis. tabbed: the gap holds a tab; marked: a hyphen, dot
// or slash.
Gap gapAt(const TextView& v, std::int32_t p, std::int32_t& next, bool* tabbed = nullptr,
          bool* marked = nullptr);

// A dot, slash or line break.
bool heavy(Gap g);

// Whether the gap g from p (just after a digit) to the next digit at next is loose: a tab, or
// two characters or more (". ", "  ", " - ", " / "). People write one separator between the
// groups of a number; a loose gap ends it, and what stands beyond (a count, an amount, a date, a
// time, a code) is a number of its own.
bool loose(Gap g, std::int32_t p, std::int32_t next, bool tabbed);

struct DigitRun {
    static constexpr int kMax = 24;
    int count = 0;
    std::array<char32_t, kMax> digits{};
    std::array<std::int32_t, kMax> pos{};
    std::array<Gap, kMax> gapBefore{};   // gapBefore[k]: between digit k - 1 and digit k
    std::array<bool, kMax> tabBefore{};  // that gap holds a tab (a table's cell boundary)
    std::array<bool, kMax> markBefore{}; // an invisible or direction mark stands right before digit k
    Gap gapAfter = Gap::Stop;            // after the last digit read

    // Whether the gap before digit k (1 or more) is loose (see loose()).
    bool looseBefore(int k) const {
        return loose(gapBefore[size_t(k)], pos[size_t(k - 1)] + 1, pos[size_t(k)], tabBefore[size_t(k)]);
    }

    // Whether a digit touches digit k from behind, with no separator or mark between: a number
    // ending there would end inside a longer one. Letters may touch it ("x204", "ext204", "ok"):
    // a value ends where its digits end, whatever follows.
    bool gluedAfter(const TextView& v, int k) const;
};

// Up to maxDigits digits from the digit at p. A ")" closes only a "(" opened before it, in
// the run or right before its first digit; any other ends the number.
void readRun(const TextView& v, std::int32_t p, int maxDigits, DigitRun& run);

// The character before p, or 0.
inline char32_t before(const TextView& v, std::int32_t p) {
    return p > 0 ? v.chars[size_t(p - 1)] : 0;
}

// Letters glued in front of p that themselves follow a digit: p is inside a code
// ("1Z340AA0522134350").
bool gluedToCode(const TextView& v, std::int32_t p);

// A number may follow a label glued to it ("Tel:", "Mob0501234567", "هاتف0501234567") but
// not a digit, an underscore or a plus glued to it; an invisible mark between is a boundary.
bool numberMayStartAt(const TextView& v, std::int32_t p);

// A value one scanner read from one place. Read from every place a value may start, values
// may overlap ("023 050 123 4567" holds "023 050 123" and "050 123 4567").
struct Reading {
    std::int32_t start = 0;
    std::int32_t end = 0;
    int strength = 2; // a higher one wins an overlap; 2 - strength is the value's weakness
    int layout = 0;   // then a higher one: groups as the kind is usually written
    // A reading of strength 0 that leans on a boundary: the same number cut back before it
    // (see Found::cutEnd), or -1.
    std::int32_t cutEnd = -1;
    int cutStrength = 0;
    // Read from digits that may as well be another number's own (see findUaePhones): either
    // may be the value, but not both at once, so it joins no reading it overlaps.
    bool joinsNone = false;
};

// Whether the digits of a number end at `end`: no digit group follows across a separator in
// the same table cell and line, nor across anything but one separator. A number that stops
// short of the end of its digits is the weaker reading of them.
bool endsDigits(const TextView& v, std::int32_t end);

// Whether the digits that end at `end` go on, past one character of a number's punctuation
// (".", ",", ":", "/", "-"; a space too when spaceToo), into more digits: the hour of a time
// ("17:57"), the day of a date ("16.12.2026"), the start of an amount ("7,850.50", "2 915,00").
bool goesOn(const TextView& v, std::int32_t end, bool spaceToo);

// Whether a reading of run from digit `from` to digit `last` takes, across a line break, a
// slash or a loose gap, groups that go on into more digits (see goesOn; a space too after three
// digits or fewer): its end is then the start of a time, a date or an amount of their own
// ("0581342-6 – 13:15", "...\n17:57", "-\n2 915,00").
bool endsInNeighbour(const TextView& v, const DigitRun& run, int from, int last);

// Whether the digit at p follows a digit and one space or hyphen: p is a later group of a
// number written in groups ("8682-0332", "7960 0793"), where another number rarely starts.
bool laterGroup(const TextView& v, std::int32_t p);

// The first digit k (1 to last) of a reading of run up to digit last before which the reading
// leans on a boundary: an invisible or direction mark between two digits, or a line break (a
// line may end one number and start another: "+8601" + line break + "06 732 5333"); -1 when
// there is none.
int boundaryInside(const DigitRun& run, int last);

// Whether a reading [start, end) that overlaps the digits [from, to) reaches beyond them across
// two characters or more, a tab, a line break or a slash: what it adds there is a number of its
// own beside them ("07 971 2143 - 2006" read as "971 2143 - 2006"), not the same value read
// another way.
bool reachesAcrossGap(const TextView& v, std::int32_t from, std::int32_t to, std::int32_t start,
                      std::int32_t end);

// Settles overlapping readings of one scanner and appends the values: of overlapping ones the
// stronger wins, then the one in the usual layout, then the earlier; one left out that reaches
// beyond the one it overlaps joins it (either may be the value: the union leaves neither
// unmasked) unless it is of strength 0 and weaker or less usual than that one, reaches
// beyond it across a gap (see reachesAcrossGap), or either of them joins none.
// A value settled from readings takes the weakness of the strongest of them (see Found).
void settleReadings(const TextView& v, std::vector<Reading>& readings, Kind kind, std::int8_t priority,
                    std::vector<Found>& out);

} // namespace solvane::masking
