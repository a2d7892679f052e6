#include "custom_code/actions/mask_numbers.h"
#include "custom_code/actions/mask_values.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

// Phone numbers: UAE numbers in every national and international form, and international
// numbers by their country's numbering plan.
namespace solvane::masking {
namespace {

// ---------------------------------------------------------------------------------------
// Phone numbering plans: country calling code and the lengths of the national number

struct Plan {
    int code;
    int minLength;
    int maxLength;
};

// ITU-T E.164 country calling codes with the lengths of their national significant numbers.
constexpr Plan kPlans[] = {
    {1, 10, 10},  {7, 10, 10},  {20, 8, 10},  {27, 9, 9},   {30, 10, 10}, {31, 9, 9},   {32, 8, 9},
    {33, 9, 9},   {34, 9, 9},   {36, 8, 9},   {39, 6, 11},  {40, 9, 9},   {41, 9, 9},   {43, 4, 13},
    {44, 9, 10},  {45, 8, 8},   {46, 7, 10},  {47, 8, 8},   {48, 9, 9},   {49, 6, 13},  {51, 8, 9},
    {52, 10, 10}, {53, 8, 8},   {54, 10, 11}, {55, 10, 11}, {56, 9, 9},   {57, 8, 10},  {58, 10, 10},
    {60, 8, 10},  {61, 9, 9},   {62, 8, 12},  {63, 8, 10},  {64, 8, 10},  {65, 8, 8},   {66, 8, 9},
    {81, 9, 10},  {82, 8, 10},  {84, 9, 10},  {86, 9, 11},  {90, 10, 10}, {91, 10, 10}, {92, 9, 10},
    {93, 9, 9},   {94, 9, 9},   {95, 7, 10},  {98, 10, 10}, {211, 9, 9},  {212, 9, 9},  {213, 8, 9},
    {216, 8, 8},  {218, 8, 9},  {220, 7, 7},  {221, 9, 9},  {222, 8, 8},  {223, 8, 8},  {224, 8, 9},
    {225, 8, 10}, {226, 8, 8},  {227, 8, 8},  {228, 8, 8},  {229, 8, 10}, {230, 7, 8},  {231, 7, 9},
    {232, 8, 8},  {233, 9, 9},  {234, 8, 10}, {235, 8, 8},  {236, 8, 8},  {237, 9, 9},  {238, 7, 7},
    {239, 7, 7},  {240, 9, 9},  {241, 7, 8},  {242, 9, 9},  {243, 9, 9},  {244, 9, 9},  {245, 7, 9},
    {246, 7, 7},  {247, 4, 5},  {248, 7, 7},  {249, 9, 9},  {250, 9, 9},  {251, 9, 9},  {252, 7, 9},
    {253, 8, 8},  {254, 9, 10}, {255, 9, 9},  {256, 9, 9},  {257, 8, 8},  {258, 8, 9},  {260, 9, 9},
    {261, 9, 9},  {262, 9, 9},  {263, 9, 10}, {264, 8, 9},  {265, 7, 9},  {266, 8, 8},  {267, 7, 8},
    {268, 8, 8},  {269, 7, 7},  {290, 4, 5},  {291, 7, 7},  {297, 7, 7},  {298, 6, 6},  {299, 6, 6},
    {350, 8, 8},  {351, 9, 9},  {352, 4, 11}, {353, 7, 9},  {354, 7, 9},  {355, 8, 9},  {356, 8, 8},
    {357, 8, 8},  {358, 5, 12}, {359, 7, 9},  {370, 8, 8},  {371, 8, 8},  {372, 7, 8},  {373, 8, 8},
    {374, 8, 8},  {375, 9, 10}, {376, 6, 9},  {377, 8, 9},  {378, 6, 10}, {380, 9, 9},  {381, 7, 12},
    {382, 8, 8},  {383, 8, 9},  {385, 8, 9},  {386, 8, 8},  {387, 8, 9},  {389, 8, 8},  {420, 9, 9},
    {421, 9, 9},  {423, 7, 9},  {500, 5, 5},  {501, 7, 7},  {502, 8, 8},  {503, 8, 8},  {504, 8, 8},
    {505, 8, 8},  {506, 8, 8},  {507, 7, 8},  {508, 6, 6},  {509, 8, 8},  {590, 9, 9},  {591, 8, 8},
    {592, 7, 7},  {593, 8, 9},  {594, 9, 9},  {595, 9, 9},  {596, 9, 9},  {597, 6, 7},  {598, 8, 8},
    {599, 7, 8},  {670, 7, 8},  {672, 6, 6},  {673, 7, 7},  {674, 7, 7},  {675, 7, 8},  {676, 5, 7},
    {677, 5, 7},  {678, 5, 7},  {679, 7, 7},  {680, 7, 7},  {681, 6, 6},  {682, 5, 5},  {683, 4, 7},
    {685, 5, 7},  {686, 5, 8},  {687, 6, 6},  {688, 5, 7},  {689, 6, 8},  {690, 4, 7},  {691, 7, 7},
    {692, 7, 7},  {800, 8, 8},  {808, 8, 8},  {850, 8, 10}, {852, 8, 8},  {853, 8, 8},  {855, 8, 9},
    {856, 8, 10}, {870, 9, 9},  {880, 6, 10}, {881, 8, 9},  {882, 8, 12}, {883, 8, 12}, {886, 8, 9},
    {960, 7, 7},  {961, 7, 8},  {962, 8, 9},  {963, 8, 9},  {964, 8, 10}, {965, 8, 8},  {966, 8, 9},
    {967, 7, 9},  {968, 8, 8},  {970, 8, 9},  {971, 8, 9},  {972, 8, 9},  {973, 8, 8},  {974, 7, 8},
    {975, 7, 8},  {976, 8, 8},  {977, 8, 10}, {992, 9, 9},  {993, 8, 8},  {994, 9, 9},  {995, 9, 9},
    {996, 9, 9},  {998, 9, 9},
};

const Plan* planFor(int code) {
    static const std::array<const Plan*, 1000> byCode = [] {
        std::array<const Plan*, 1000> table{};
        for (const Plan& p : kPlans) {
            table[size_t(p.code)] = &p;
        }
        return table;
    }();
    return code >= 0 && code < 1000 ? byCode[size_t(code)] : nullptr;
}

} // namespace

namespace {

bool digitsAre(const DigitRun& run, int at, const char* text) {
    for (int k = 0; text[k]; ++k) {
        if (at + k >= run.count || run.digits[size_t(at + k)] != char32_t(text[k]) ||
            (k > 0 && run.gapBefore[size_t(at + k)] != Gap::None)) {
            return false;
        }
    }
    return true;
}

// Where a UAE number read from run ends (index of its last digit), or -1. parenBefore: a
// parenthesis stands right before the run, which only a local number's code or the whole
// local number may sit in; closesAfter: it closes right after the number's last digit.
int uaeEnd(const TextView& v, const DigitRun& run, bool plus, bool parenBefore, int& subscriber,
           bool& closesAfter) {
    int idx = 0;
    bool local = false;
    if (plus) {
        if (!digitsAre(run, 0, "971")) {
            return -1;
        }
        idx = 3;
    } else if (digitsAre(run, 0, "00") && run.count > 2 &&
               (run.gapBefore[2] == Gap::None || run.gapBefore[2] == Gap::Light) &&
               digitsAre(run, 2, "971")) {
        idx = 5;
    } else if (digitsAre(run, 0, "971") && !parenBefore) {
        idx = 3;
    } else if (run.digits[0] == '0') {
        idx = 1;
        local = true;
    } else {
        return -1;
    }
    if (parenBefore && !local) {
        return -1; // read from the digit after it
    }
    bool paren = local && parenBefore;
    if (!local) {
        if (idx >= run.count) {
            return -1;
        }
        const Gap g = run.gapBefore[size_t(idx)];
        if (run.digits[size_t(idx)] == '0' && idx + 1 < run.count) {
            if (g == Gap::Open && run.gapBefore[size_t(idx + 1)] == Gap::Close) {
                ++idx; // "(0)"
            } else if (g != Gap::Open && run.digits[size_t(idx + 1)] != '0') {
                ++idx; // the local trunk 0 kept after the country code
            }
        }
        const Gap codeGap = run.gapBefore[size_t(idx)];
        if (codeGap == Gap::Open) {
            paren = true;
        } else if (codeGap != Gap::None && codeGap != Gap::Light && codeGap != Gap::Dot &&
                   codeGap != Gap::Close && codeGap != Gap::Break) {
            return -1;
        }
    } else if (idx < run.count && run.gapBefore[size_t(idx)] != Gap::None &&
               run.gapBefore[size_t(idx)] != Gap::Break) {
        return -1;
    }
    for (int codeLength = 2; codeLength >= 1; --codeLength) {
        if (idx + codeLength > run.count) {
            continue;
        }
        // Mobile codes are 5 and a digit; area codes are 2, 3, 4, 6, 7 and 9.
        const char32_t first = run.digits[size_t(idx)];
        const Gap inCode = codeLength == 2 ? run.gapBefore[size_t(idx + 1)] : Gap::None;
        if (codeLength == 2 && (first != '5' || (inCode != Gap::None && inCode != Gap::Break))) {
            continue;
        }
        if (codeLength == 1 && (first == '0' || first == '1' || first == '5' || first == '8')) {
            continue;
        }
        const int sub = idx + codeLength;
        const int last = sub + 6;
        if (last >= run.count) {
            continue;
        }
        // A parenthesis opened before the code closes after it ("(050) 123 4567") or after
        // the whole number ("+971-(549341785)").
        const Gap subGap = run.gapBefore[size_t(sub)];
        const Gap closing = last + 1 < run.count ? run.gapBefore[size_t(last + 1)] : run.gapAfter;
        const bool closesAtEnd =
            paren && subGap == Gap::None &&
            (closing == Gap::Close || (closing == Gap::Stop && run.pos[size_t(last)] + 1 < v.size() &&
                                       v.chars[size_t(run.pos[size_t(last)] + 1)] == ')'));
        if (paren ? subGap != Gap::Close && !closesAtEnd
                  : !(subGap == Gap::None || subGap == Gap::Light || heavy(subGap))) {
            continue;
        }
        // Inside the seven digits: spaces and hyphens anywhere, a wrapped line between any
        // two groups, a dot or slash only as in "04.123.4567" or "050 123.4567"; after a dot
        // or slash behind the code the seven digits split 3-4 at most ("03/2029 884" is a
        // date and an amount).
        bool ok = true;
        for (int k = sub + 1; k <= last && ok; ++k) {
            const Gap g = run.gapBefore[size_t(k)];
            const bool dotted = subGap == Gap::Dot || subGap == Gap::Slash;
            ok = g == Gap::None || (k == sub + 3 && (g == Gap::Light || heavy(g))) ||
                 (!dotted && (g == Gap::Light || g == Gap::Break));
        }
        if (!ok) {
            continue;
        }
        // The number ends with its seventh digit; a digit glued on makes it another number.
        if (run.gluedAfter(v, last)) {
            continue;
        }
        subscriber = sub;
        closesAfter = closesAtEnd;
        return last;
    }
    return -1;
}

// How strong a reading of a number from the digits [start, end) is: 2 when its digits end
// there and no invisible mark between two digits stands at its start, inside it or at its end;
// 1 when they go on after it, or it starts or ends at such a mark; 0 when it is read across
// one, or across a line break. A mark between digits may join them or part them, and a line may
// end one number and start another: readings that lean on them are weaker (a number wrapped
// onto the next line is still read whole where no other value claims its digits).
int readingStrength(const TextView& v, const DigitRun& run, int last, std::int32_t start, std::int32_t end) {
    if (boundaryInside(run, last) >= 0) {
        return 0;
    }
    const bool ends = endsDigits(v, end);
    const bool startsAtMark = isAsciiDigit(before(v, start)) && v.markBefore(start);
    const bool endsAtMark = end < v.size() && isAsciiDigit(v.chars[size_t(end)]) && v.markBefore(end);
    return startsAtMark || endsAtMark || !ends ? 1 : 2;
}

// A mobile number in a spreadsheet cell that lost its leading 0 ("Mona\t522455024"):
// spreadsheets keep phone numbers as numbers. Nine digits, a mobile code, the cell between
// tabs, commas, semicolons or line ends, at least one of them a tab, comma or semicolon. The
// end of the number, or -1.
std::int32_t mobileInCell(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    const std::int32_t end = p + 9;
    if (end > n || c[p] != '5') {
        return -1;
    }
    const char32_t code = c[p + 1];
    if (code != '0' && code != '2' && code != '4' && code != '5' && code != '6' && code != '8') {
        return -1;
    }
    for (std::int32_t k = p; k < end; ++k) {
        if (!isAsciiDigit(c[k])) {
            return -1;
        }
    }
    // Nine digits are no thousands group; a comma after them with one or two digits is a
    // decimal one.
    const char32_t left = before(v, p);
    const bool leftComma = left == ',' || left == ';';
    const char32_t right = end < n ? c[end] : 0;
    std::int32_t decimals = end + 1;
    while (decimals < n && decimals - end <= 3 && isAsciiDigit(c[decimals])) {
        ++decimals;
    }
    const bool decimal = right == ',' && decimals - end - 1 >= 1 && decimals - end - 1 <= 2 &&
                         !(decimals < n && isAsciiDigit(c[decimals]));
    const bool rightComma = (right == ',' && !decimal) || right == ';';
    const bool leftEdge = left == 0 || left == '\t' || left == '\n' || leftComma;
    const bool rightEdge = right == 0 || right == '\t' || right == '\n' || rightComma;
    const bool cell = left == '\t' || right == '\t' || leftComma || rightComma;
    return leftEdge && rightEdge && cell ? end : -1;
}

} // namespace

void findUaePhones(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    // Read from every place a number may start; overlapping readings are settled at the end.
    std::vector<Reading> readings;
    for (const std::int32_t p : starts.numbers) {
        const char32_t ch = c[p];
        if (ch != '+' && ch != '0' && ch != '9' && ch != '(' && ch != '5') {
            continue;
        }
        if (ch == '5') {
            if (const std::int32_t end = mobileInCell(v, p); end > 0) {
                readings.push_back(Reading{p, end, 2, 1});
            }
            continue;
        }
        std::int32_t start = p;
        std::int32_t digit = p;
        bool plus = false;
        bool paren = false;
        if (ch == '(') {
            if (p + 1 < n && c[p + 1] == '+') {
                digit = p + 2; // "(+971) 50 ..."
                plus = true;
            } else {
                digit = p + 1;
                paren = true;
            }
        } else if (ch == '+') {
            digit = p + 2 < n && c[p + 1] == ' ' ? p + 2 : p + 1;
            plus = true;
        }
        if (digit >= n || !isAsciiDigit(c[digit]) || !numberMayStartAt(v, start) || gluedToCode(v, start)) {
            continue;
        }
        // Quick refusals before reading the run: a local number has its code glued to the
        // 0, a bare one starts with 971.
        if (!plus) {
            const char32_t d1 = digit + 1 < n ? c[digit + 1] : 0;
            const bool wrapped = d1 == '\n' && digit + 2 < n && isAsciiDigit(c[digit + 2]);
            if (c[digit] == '0' ? !(isAsciiDigit(d1) || wrapped)
                                : (c[digit] != '9' || d1 != '7' || digit + 2 >= n || c[digit + 2] != '1')) {
                continue;
            }
        }
        readRun(v, digit, 16, run);
        if (plus && c[p] == '(') {
            // "(+971) 50 ...": the country code in parentheses; otherwise the parenthesis
            // wraps the whole number and stays outside it.
            if (run.count > 3 && run.gapBefore[3] == Gap::Close) {
                run.gapBefore[3] = Gap::Light;
            } else {
                start = p + 1;
            }
        }
        int sub = 0;
        bool closesAfter = false;
        const int last = uaeEnd(v, run, plus, paren, sub, closesAfter);
        if (last < 0) {
            continue;
        }
        if (endsInNeighbour(v, run, 0, last)) {
            continue;
        }
        std::int32_t end = run.pos[size_t(last)] + 1;
        if (closesAfter) {
            // A parenthesis around the whole number is the sentence's ("Driver (0522172496)"):
            // it stays outside. One opened inside the number ("+971-(549341785)") closes
            // inside it.
            if (start == p && c[p] == '(') {
                start = digit;
            } else if (end < n && c[end] == ')') {
                ++end;
            }
        }
        const bool ends = endsDigits(v, end);
        // The seven digits are written whole or split in groups of two or more ("123 4567",
        // "12 34 567"), not with one digit apart.
        int layout = 1;
        for (int k = sub + 1; k <= last; ++k) {
            const bool split = run.gapBefore[size_t(k)] != Gap::None || run.markBefore[size_t(k)];
            if (split && (k - sub == 1 || k - sub == 6)) {
                layout = 0;
            }
        }
        // A number read across a tab reaches into another cell: only where it takes that cell's
        // digits to their end ("050\t123\t4567"), not as the start of a longer number there
        // ("INV-2021-022302\t306 646,45"), nor as the end of a date or code in the cell before
        // ("2020-03-07\t6624343").
        bool crosses = false;
        bool otherGaps = false;
        for (int k = 1; k <= last; ++k) {
            const Gap g = run.gapBefore[size_t(k)];
            crosses = crosses || run.tabBefore[size_t(k)];
            otherGaps = otherGaps || (g != Gap::None && !run.tabBefore[size_t(k)]);
        }
        const char32_t mark = before(v, start);
        const bool continues = (mark == '-' || mark == '.' || mark == '/' || mark == ':') &&
                               isAsciiDigit(before(v, start - 1)) && !v.markBefore(start);
        if (crosses && (!ends || continues)) {
            continue;
        }
        // An unusual layout makes a reading weaker too, and so does a tab among other
        // separators: tabs for spaces throughout ("050\t123\t4567") are a layout, a tab
        // beside spaces is a table's cell boundary ("971 6042\t2 188,00").
        const int penalty = (1 - layout) + (crosses && otherGaps ? 2 : 0);
        int strength = std::max(0, readingStrength(v, run, last, start, end) - penalty);
        // Read from a later group of a number written in groups ("8682-0332-236" of a card), it
        // is a weaker reading than the number that holds that group.
        Reading reading{start, end, strength, layout};
        if (laterGroup(v, start)) {
            reading.strength = std::min(strength, 1);
            // A bare "971" in a later group is the middle of the number before it unless what
            // follows is written as such numbers are: the code a group of its own, the seven
            // digits whole or in groups of two to four ("04 971 7 920 9459" may as well be a
            // number after "04", and masking both readings as one leaves neither's digits).
            // Otherwise "056 971 7920 9459)" and "056 971 50 12 34567)" are a mobile number
            // and a list number, not one number.
            if (!plus && c[digit] == '9') {
                bool usual = run.gapBefore[size_t(sub)] != Gap::None;
                for (int k = sub, group = 0; k <= last && usual; ++k) {
                    group = k > sub && run.gapBefore[size_t(k)] != Gap::None ? 1 : group + 1;
                    const bool groupEnds = k == last || run.gapBefore[size_t(k + 1)] != Gap::None;
                    usual = !groupEnds || group == 7 || (group >= 2 && group <= 4);
                }
                reading.joinsNone = !usual;
            }
        }
        readings.push_back(reading);
    }
    settleReadings(v, readings, Kind::Phone, 3, out);
}

namespace {

// The place a phone number link carries a number without "+" or "00": "wa.me/971...",
// "tel:971...", "?phone=971...".
bool phoneLinkBefore(const TextView& v, std::int32_t p) {
    if (p < 2) {
        return false;
    }
    const char32_t mark = v.chars[size_t(p - 1)];
    if (mark != '/' && mark != '=' && mark != ':') {
        return false;
    }
    std::int32_t q = p - 1;
    std::u32string word;
    while (q > 0 && word.size() < 16) {
        const char32_t c = v.chars[size_t(q - 1)];
        if (!isAsciiAlnum(c) && c != '.' && c != '_') {
            break;
        }
        word.insert(word.begin(), c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        --q;
    }
    static const std::u32string keys[] = {U"wa.me",  U"phone",       U"tel",          U"mobile",
                                          U"msisdn", U"whatsapp",    U"sms",          U"cell",
                                          U"fax",    U"phonenumber", U"phone_number", U"mobile_number"};
    for (const std::u32string& k : keys) {
        if (word == k ||
            (word.size() > k.size() && word.compare(word.size() - k.size(), k.size(), k) == 0 &&
             (word[word.size() - k.size() - 1] == '.' || word[word.size() - k.size() - 1] == '_'))) {
            return true;
        }
    }
    return false;
}

// "00" written as a later group of a grouped number: right after a group of four digits and
// one space or hyphen ("3703 002251 84957", "4962 0084 5121 6239"), as a card's or an
// account's groups are printed.
bool continuesGroups(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    if (p < 5 || (c[p - 1] != ' ' && c[p - 1] != '-') || v.markBefore(p) || v.markBefore(p - 1)) {
        return false;
    }
    for (std::int32_t q = p - 5; q < p - 1; ++q) {
        if (!isAsciiDigit(c[q]) || (q > p - 5 && v.markBefore(q))) {
            return false;
        }
    }
    return p < 6 || !isAsciiDigit(c[p - 6]) || v.markBefore(p - 5);
}

// The last digit of an international number read from run (the country code starts at
// digit codeStart), or -1.
int internationalEnd(const TextView& v, const DigitRun& run, int codeStart, bool allowFallback, bool single,
                     int* nsnAt = nullptr) {
    // The country code: codes are a prefix-free set, so at most one of 1 to 3 digits fits.
    const Plan* plan = nullptr;
    int codeLength = 0;
    int code = 0;
    for (int k = 0; k < 3 && codeStart + k < run.count; ++k) {
        if (k > 0 && run.gapBefore[size_t(codeStart + k)] != Gap::None) {
            break;
        }
        code = code * 10 + int(run.digits[size_t(codeStart + k)] - '0');
        if (const Plan* p = planFor(code); p != nullptr && code != 0) {
            plan = p;
            codeLength = k + 1;
            break;
        }
    }
    // Where the number may end: the end of a group, before any parenthesis that does not
    // enclose an area code or the trunk "(0)" right after the country code.
    int nsnStart = codeStart + codeLength;
    if (nsnAt != nullptr) {
        *nsnAt = plan ? nsnStart : -1;
    }
    int trunk = 0;
    if (plan && nsnStart + 1 < run.count && run.digits[size_t(nsnStart)] == '0' &&
        run.gapBefore[size_t(nsnStart)] == Gap::Open && run.gapBefore[size_t(nsnStart + 1)] == Gap::Close) {
        trunk = 1;
    }
    int limit = run.count; // digits usable
    bool open = false;
    for (int k = codeStart + 1; k < run.count; ++k) {
        const Gap g = run.gapBefore[size_t(k)];
        if (g == Gap::Open) {
            const bool early = k <= nsnStart + trunk;
            if (!early || open) {
                limit = k;
                break;
            }
            open = true;
        } else if (g == Gap::Close || g == Gap::CloseOpen) {
            if (!open) {
                limit = k;
                break;
            }
            open = g == Gap::CloseOpen;
        }
    }
    // Not inside a group of digits.
    const auto groupEnd = [&](int k) { return !run.gluedAfter(v, k); };
    // The last group's length; a wrapped line may have split it ("026-\n3").
    const auto lastGroupLength = [&](int k) {
        int length = 1;
        while (k - length >= codeStart && (run.gapBefore[size_t(k - length + 1)] == Gap::None ||
                                           run.gapBefore[size_t(k - length + 1)] == Gap::Break)) {
            ++length;
        }
        return length;
    };
    // Table cells: a number that is complete before a tab ends there.
    int cell = limit;
    for (int k = codeStart + 1; k < limit; ++k) {
        if (run.tabBefore[size_t(k)]) {
            cell = k;
            break;
        }
    }
    // A loose gap, a slash (which parts an area code from the number, not a number from its
    // last group) or a dot after groups parted by spaces or hyphens: where a sentence or a cell
    // ends after a number and a short number follows ("+49 30 76967597. 487", "+49 30 87210453
    // - 383", "+49 30 95899338/137", "+49 30 17859736.050").
    const auto looseBefore = [&](int k) {
        const Gap g = run.gapBefore[size_t(k)];
        if (g == Gap::Slash || run.looseBefore(k)) {
            return true;
        }
        for (int j = codeStart + 1; j < k && g == Gap::Dot; ++j) {
            if (run.gapBefore[size_t(j)] == Gap::Light) {
                return true;
            }
        }
        return false;
    };
    // Read from "00", a first group set apart from the rest by a loose gap or a slash ("0081   050
    // 283 6725", "0018  02-143-3367", "0086\t00965 6881 7455", "0012/00968 9657 8318") is a code
    // or a number of its own, unless the number is written with such gaps throughout ("0044  20
    // 7946  0958", tabs for spaces). After "+" the first group is the country code.
    int lead = codeStart == 2 ? 1 : run.count;
    while (lead < run.count && run.gapBefore[size_t(lead)] == Gap::None) {
        ++lead;
    }
    const bool looseLead =
        lead < run.count && (run.looseBefore(lead) || run.gapBefore[size_t(lead)] == Gap::Slash);
    const auto leadFits = [&](int k) {
        if (!looseLead || k < lead) {
            return true;
        }
        const bool tabs = run.tabBefore[size_t(lead)];
        bool other = false;
        for (int j = lead + 1; j <= k; ++j) {
            const Gap g = run.gapBefore[size_t(j)];
            if (g == Gap::None || g == Gap::Break) {
                continue;
            }
            if (!run.looseBefore(j) || tabs != run.tabBefore[size_t(j)]) {
                return false;
            }
            other = true;
        }
        return other;
    };
    const auto chooseBelow = [&](int below, auto valid) {
        int longest = -1;
        for (int k = below - 1; k >= codeStart; --k) {
            if (!groupEnd(k) || !valid(k) || open) {
                continue;
            }
            if (longest < 0) {
                longest = k;
            }
            // A short group after a complete number is a count or a time, not its end; so is a
            // group of three digits or fewer after a loose gap.
            const int length = lastGroupLength(k);
            if (length >= 3 && !(length == 3 && k - length >= codeStart && looseBefore(k - length + 1))) {
                return k;
            }
        }
        return longest;
    };
    const auto choose = [&](auto valid) {
        const int inCell = cell < limit ? chooseBelow(cell, valid) : -1;
        return inCell >= 0 ? inCell : chooseBelow(limit, valid);
    };
    // A date is no part of a number read on into it ("0045 14/12/2026", "0036 3412\t28.12.2026",
    // "0084 3464 3 14/12" of "... 3 14/12/2026"): groups of one or two, one or two and four
    // digits joined by the same dot or slash, which does not also stand before them (as in
    // "+49.14.12.2026" all through).
    const auto holdsDate = [&](int nsnFrom, int k) {
        int starts[DigitRun::kMax];
        int groups = 0;
        for (int j = nsnFrom; j < run.count; ++j) {
            if (j == nsnFrom || run.gapBefore[size_t(j)] != Gap::None) {
                starts[groups++] = j;
            }
        }
        const auto length = [&](int g) { return (g + 1 < groups ? starts[g + 1] : run.count) - starts[g]; };
        for (int g = 0; g + 2 < groups && starts[g] <= k; ++g) {
            const Gap sep = run.gapBefore[size_t(starts[g + 1])];
            if ((sep == Gap::Dot || sep == Gap::Slash) && run.gapBefore[size_t(starts[g + 2])] == sep &&
                run.gapBefore[size_t(starts[g])] != sep && length(g) <= 2 && length(g + 1) <= 2 &&
                length(g + 2) == 4 && !run.gluedAfter(v, starts[g + 2] + 3)) {
                return true;
            }
        }
        return false;
    };
    // A month and year or a short date after the number ("12/27", "14/12/26": groups of one or
    // two digits joined by slashes, the last of two) may lend the number its first group, never
    // a later one: the slash parts them from the number's groups ("0062805-8 12/27" is no
    // "+62 8058 1227"). Slashes all through are the number's own separators.
    const auto endsInShortDate = [&](int k) {
        int length = lastGroupLength(k);
        int first = k - length + 1;
        if (length != 2 || run.gapBefore[size_t(first)] != Gap::Slash) {
            return false;
        }
        while (first - 1 > codeStart && run.gapBefore[size_t(first)] == Gap::Slash) {
            length = lastGroupLength(first - 1);
            if (length > 2) {
                return false;
            }
            first -= length;
        }
        return first > codeStart && run.gapBefore[size_t(first)] != Gap::Slash;
    };
    if (plan) {
        const int found = choose([&](int k) {
            const int length = k + 1 - nsnStart - trunk;
            const int total = codeLength + length;
            return length >= plan->minLength && length <= plan->maxLength && total <= 15 &&
                   (!single || k + 1 == run.count) && !holdsDate(nsnStart + trunk, k) && leadFits(k) &&
                   !endsInNeighbour(v, run, codeStart, k) && !endsInShortDate(k);
        });
        if (found >= 0) {
            return found;
        }
    }
    if (!allowFallback || run.digits[size_t(codeStart)] == '0') {
        return -1; // no country code starts with 0
    }
    // No numbering plan fits: any 8 to 15 digits, as the plain pattern takes them.
    return choose([&](int k) {
        const int total = k + 1 - codeStart;
        return total >= 8 && total <= 15 && !holdsDate(codeStart, k) &&
               !endsInNeighbour(v, run, codeStart, k) && !endsInShortDate(k);
    });
}

} // namespace

void findInternationalPhones(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    // Read from every place a number may start; overlapping readings are settled at the end.
    std::vector<Reading> readings;
    std::int32_t readTo = -1; // the end of the readings so far
    for (const std::int32_t p : starts.numbers) {
        if (p + 1 >= n) {
            continue;
        }
        const char32_t ch = c[p];
        std::int32_t digit = p;
        int codeStart = 0;
        bool fallback = false;
        bool single = false;
        if (ch == '+') {
            digit = c[p + 1] == ' ' && p + 2 < n ? p + 2 : p + 1; // "+ 44 20 ..."
            if (!isAsciiDigit(c[digit]) || !numberMayStartAt(v, p) || gluedToCode(v, p)) {
                continue;
            }
            fallback = true;
        } else if (ch == '0') {
            if (c[p + 1] != '0' || !numberMayStartAt(v, p) || gluedToCode(v, p)) {
                continue;
            }
            // A group of a number read before, one separator after its previous group, is that
            // number's: "+49 30 00495460" holds no number from its "00". The cents of an amount
            // ("4 397,00", "250.00") are no "00" of an international number either.
            if (p < readTo && laterGroup(v, p)) {
                continue;
            }
            if ((before(v, p) == ',' || before(v, p) == '.') && isAsciiDigit(before(v, p - 1)) &&
                !v.markBefore(p) && !v.markBefore(p - 1) && (p + 2 >= n || !isAsciiDigit(c[p + 2]))) {
                continue;
            }
            codeStart = 2;
        } else if (isAsciiDigit(ch) && ch != '0' && p > 0 &&
                   (c[p - 1] == '/' || c[p - 1] == '=' || c[p - 1] == ':') && phoneLinkBefore(v, p)) {
            single = true;
        } else {
            continue;
        }
        readRun(v, digit, 20, run);
        std::int32_t start = p;
        if (ch == '+' && before(v, p) == '(') {
            // "(+973) 3975 3510": the country code in parentheses belongs to the number
            for (int k = 1; k <= 3 && k < run.count; ++k) {
                if (run.gapBefore[size_t(k)] == Gap::Close || run.gapBefore[size_t(k)] == Gap::CloseOpen) {
                    run.gapBefore[size_t(k)] =
                        run.gapBefore[size_t(k)] == Gap::Close ? Gap::Light : Gap::Open;
                    start = p - 1;
                    break;
                }
                if (run.gapBefore[size_t(k)] != Gap::None) {
                    break;
                }
            }
        }
        if (codeStart == 2 &&
            (run.count < 3 || run.gapBefore[1] != Gap::None ||
             !(run.gapBefore[2] == Gap::None || run.gapBefore[2] == Gap::Light) || run.digits[2] == '0')) {
            continue;
        }
        int nsnAt = -1;
        const int last = internationalEnd(v, run, codeStart, fallback, single, &nsnAt);
        if (last < 0) {
            continue;
        }
        const std::int32_t end = run.pos[size_t(last)] + 1;
        Reading reading{start, end, readingStrength(v, run, last, start, end)};
        // Read from a group in the middle of grouped digits, or with a whole local number after
        // the country code ("0081-055 287 9061": a trunk 0 written out, then a UAE number's
        // digits), it is a weak reading: a card printed over those groups, or the local
        // number, holds them.
        const auto localAfterCode = [&] {
            if (nsnAt <= 0 || nsnAt + 1 > last || run.digits[size_t(nsnAt)] != '0' ||
                run.gapBefore[size_t(nsnAt)] == Gap::None || run.gapBefore[size_t(nsnAt)] == Gap::Open) {
                return false;
            }
            const char32_t code = run.digits[size_t(nsnAt + 1)];
            const int digits = last + 1 - nsnAt;
            return (code == '5' && digits == 10) ||
                   (std::u32string_view(U"234679").find(code) != std::u32string_view::npos && digits == 9);
        };
        if ((ch == '0' && continuesGroups(v, p)) || localAfterCode()) {
            reading.strength = std::min(reading.strength, 1);
        }
        // The plan's lengths let a number end at several group ends: read across a boundary it
        // may take in the start of the next value ("+49 151 41910654" + mark + "06 947 8961" as
        // "+49 151 4191065406"). The number up to the boundary is kept as its stand-in.
        if (const int boundary = boundaryInside(run, last); boundary > 0) {
            DigitRun cut = run;
            cut.count = boundary;
            cut.gapAfter = run.gapBefore[size_t(boundary)];
            if (const int cutLast = internationalEnd(v, cut, codeStart, fallback, single); cutLast >= 0) {
                reading.cutEnd = cut.pos[size_t(cutLast)] + 1;
                reading.cutStrength = readingStrength(v, cut, cutLast, start, reading.cutEnd);
            }
        }
        readings.push_back(reading);
        readTo = std::max(readTo, reading.end);
    }
    settleReadings(v, readings, Kind::Phone, 4, out);
}

} // namespace solvane::masking
