#include "custom_code/actions/mask_values.h"

#include <algorithm>
#include <array>

namespace solvane::masking {
namespace {

// ---------------------------------------------------------------------------------------
// Digit runs: the digits of a number and what stands between them

// What separates two digits of one number as people write it.
enum class Gap : std::uint8_t {
    None,      // glued
    Light,     // one to three spaces or hyphens ("050 123", "050-123", "050 - 123", "050  123")
    Dot,       // "050.123"
    Slash,     // "04/1234567"
    Break,     // a line break (with quoted mail's "> " folded into it)
    Open,      // "(" before the digit: "+971 (50)", "(0)"
    Close,     // ")" after the previous digit: "(04) 123"
    CloseOpen, // both: "(0)(771)", "(+1) (990)"
    Stop,      // anything else ends the number
};

// The gap starting at p (just after a digit); next is set to the following digit. A gap is
// a few separator characters: spaces, tabs and hyphens (doubled too), and at most one line
// break, one dot or slash, one parenthesis.
Gap gapAt(const TextView& v, std::int32_t p, std::int32_t& next, bool* tabbed = nullptr,
          bool* marked = nullptr) {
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
        default:
            return Gap::Stop;
        }
    }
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

struct DigitRun {
    static constexpr int kMax = 24;
    int count = 0;
    std::array<char32_t, kMax> digits{};
    std::array<std::int32_t, kMax> pos{};
    std::array<Gap, kMax> gapBefore{};  // gapBefore[k]: between digit k - 1 and digit k
    std::array<bool, kMax> tabBefore{}; // that gap holds a tab (a table's cell boundary)
    Gap gapAfter = Gap::Stop;           // after the last digit read
};

// Up to maxDigits digits from the digit at p. A ")" closes only a "(" opened before it, in
// the run or right before its first digit; any other ends the number.
void readRun(const TextView& v, std::int32_t p, int maxDigits, DigitRun& run) {
    run.count = 0;
    run.gapAfter = Gap::Stop;
    bool open = p > 0 && v.chars[size_t(p - 1)] == '(';
    // "(+971) 50 ..." or "(+1 (571) 143-0192)": a "(" before the plus closes after the country
    // code or wraps the whole number.
    bool aroundCode = p > 1 && v.chars[size_t(p - 1)] == '+' && v.chars[size_t(p - 2)] == '(';
    std::int32_t q = p;
    Gap gap = Gap::None;
    bool tab = false;
    while (true) {
        run.digits[run.count] = v.chars[q];
        run.pos[run.count] = q;
        run.gapBefore[run.count] = gap;
        run.tabBefore[run.count] = tab;
        ++run.count;
        std::int32_t next = -1;
        tab = false;
        gap = gapAt(v, q + 1, next, &tab);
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

bool heavy(Gap g) {
    return g == Gap::Dot || g == Gap::Slash || g == Gap::Break;
}

// The character before p, or 0.
char32_t before(const TextView& v, std::int32_t p) {
    return p > 0 ? v.chars[p - 1] : 0;
}

// Letters glued in front of p that themselves follow a digit: p is inside a code.
bool gluedToCode(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    while (q > 0 && isAsciiLetter(c[q - 1])) {
        --q;
        if (p - q > 16) {
            return false;
        }
    }
    return q < p && q > 0 && isAsciiDigit(c[q - 1]);
}

// A number may follow a label glued to it ("Tel:", "Mob0501234567", "هاتف0501234567") but
// not another digit, an underscore or a plus.
bool numberMayStartAfter(char32_t c) {
    return !isAsciiDigit(c) && c != '_' && c != '+';
}

// Digits at p that go on from digits before them ("5536 0303 3612", "INV-2021-022302",
// "+974/5463/0774"): a number written without its own prefix does not start inside another
// one. Nor inside a code of letters and digits ("1Z340AA0522134350"): letters glued in front
// of a number are a label only when they are a word of their own.
bool continuesNumber(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    while (q > 0 && p - q < 2 && (c[q - 1] == ' ' || c[q - 1] == '-' || c[q - 1] == '/' || c[q - 1] == '.')) {
        --q;
    }
    if (q > 0 && isAsciiDigit(c[q - 1])) {
        return true;
    }
    return gluedToCode(v, p);
}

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

// Fills one list of positions without branches: the positions tested are written one after
// the other and kept by advancing the count where the test holds.
struct PositionsWriter {
    PositionsWriter(Positions& list, size_t needed)
        : list_(list) {
        // A buffer grown for a much longer text before is let go rather than kept.
        if (list.capacity_ < needed || list.capacity_ > std::max<size_t>(size_t(1) << 20, 4 * needed)) {
            list.capacity_ = needed;
            list.data_.reset(new std::int32_t[needed]);
        }
        out_ = list.data_.get();
    }
    void offer(std::int32_t p, std::uint32_t keep) {
        out_[count_] = p;
        count_ += keep;
    }
    ~PositionsWriter() { list_.size_ = count_; }

    Positions& list_;
    std::int32_t* out_ = nullptr;
    size_t count_ = 0;
};

void indexStarts(const TextView& v, Starts& starts) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    const size_t needed = size_t(n) + 1;
    PositionsWriter numbers(starts.numbers, needed);
    PositionsWriter ats(starts.ats, needed);
    PositionsWriter opens(starts.opens, needed);
    PositionsWriter letters(starts.letters, needed);
    const auto digit = [](char32_t x) { return std::uint32_t(x - U'0') < 10u; };
    const auto letter = [](char32_t x) { return std::uint32_t((x | 0x20) - U'a') < 26u; };
    std::uint32_t previous = 0;
    for (std::int32_t p = 0; p < n; ++p) {
        const char32_t x = c[p];
        // Without a branch: in a table of digits and spaces every other character starts or
        // ends a group, which no branch predictor guesses.
        const std::uint32_t isDigit = digit(x);
        numbers.offer(p, (isDigit & (previous ^ 1u)) | std::uint32_t(x == '+') | std::uint32_t(x == '('));
        previous = isDigit;
        // The rest is rare in any text: plain tests.
        if (x == '@') {
            ats.offer(p, 1);
        } else if (x == '[') {
            opens.offer(p, 1);
        } else if (letter(x) && p + 3 < n) {
            // Where an IBAN may start: two letters (a line break may stand between) and a
            // digit within the next three characters.
            const bool pair = letter(c[p + 1]) || c[p + 1] == '\n';
            const bool soon = digit(c[p + 2]) || digit(c[p + 3]) || (p + 4 < n && digit(c[p + 4]));
            if (pair && soon) {
                letters.offer(p, 1);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------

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

namespace {

bool isLocalChar(char32_t c) {
    return isAsciiAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-' || c == '\'';
}

bool isLabelChar(char32_t c) {
    return isAsciiAlnum(c) || c == '-';
}

bool equalsLower(const char32_t* p, std::int32_t length, const char* word) {
    std::int32_t k = 0;
    for (; k < length && word[k]; ++k) {
        const char32_t u = p[k] >= 'A' && p[k] <= 'Z' ? p[k] - 'A' + 'a' : p[k];
        if (u != char32_t(word[k])) {
            return false;
        }
    }
    return k == length && word[k] == 0;
}

// A file name written with its scale ("icon@2x.png") has an address's shape; no domain ends
// in a file type.
bool isFileType(const char32_t* p, std::int32_t length) {
    static const char* const types[] = {"png", "jpg",  "jpeg", "gif", "svg",  "webp", "bmp",   "tif", "tiff",
                                        "ico", "heic", "pdf",  "doc", "docx", "xls",  "xlsx",  "ppt", "pptx",
                                        "txt", "csv",  "json", "xml", "yaml", "yml",  "html",  "htm", "css",
                                        "js",  "mp3",  "mp4",  "wav", "avi",  "mkv",  "rar",   "gz",  "tar",
                                        "exe", "dmg",  "apk",  "psd", "eps",  "woff", "woff2", "ttf", "otf"};
    for (const char* type : types) {
        if (equalsLower(p, length, type)) {
            return true;
        }
    }
    return false;
}

// The top-level domains an address split by a space or line break around its "@" must end
// in: a country's two letters or one of the old generic ones. ("hi @john.smith" is a mention.)
bool isCommonTopLevel(const char32_t* p, std::int32_t length) {
    if (length == 2) {
        return true;
    }
    static const char* const generic[] = {"com", "net", "org", "edu", "gov", "mil", "int", "info", "biz"};
    for (const char* g : generic) {
        if (equalsLower(p, length, g)) {
            return true;
        }
    }
    return false;
}

} // namespace

void findEmails(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    std::int32_t resume = 0;
    std::int32_t previousAt = -1;
    for (const std::int32_t a : starts.ats) {
        const std::int32_t bound = std::max(resume, previousAt + 1);
        previousAt = a;
        // One space or a line break may stand on either side of the "@".
        std::int32_t localEnd = a;
        bool split = false;
        if (localEnd - 1 > bound && (c[localEnd - 1] == ' ' || c[localEnd - 1] == '\n') &&
            isLocalChar(c[localEnd - 2])) {
            --localEnd;
            split = true;
        }
        std::int32_t start = localEnd;
        while (start > bound && isLocalChar(c[start - 1])) {
            --start;
        }
        // An address starts with a letter, digit or underscore: quotes and dots before it
        // are the sentence's.
        while (start < localEnd && (c[start] == '.' || c[start] == '-' || c[start] == '+' ||
                                    c[start] == '%' || c[start] == '\'')) {
            ++start;
        }
        if (start == localEnd) {
            continue;
        }
        std::int32_t j = a + 1;
        if (j + 1 < n && (c[j] == '\n' || c[j] == ' ') && isLabelChar(c[j + 1])) {
            ++j;
            split = true;
        }
        std::int32_t end = -1;
        std::int32_t top = -1;
        int label = 0;
        while (j < n) {
            const std::int32_t labelStart = j;
            while (j < n && isLabelChar(c[j])) {
                ++j;
            }
            if (j == labelStart) {
                break;
            }
            if (label > 0) {
                std::int32_t letters = labelStart;
                while (letters < j && isAsciiLetter(c[letters])) {
                    ++letters;
                }
                if (letters - labelStart >= 2) {
                    end = letters;
                    top = labelStart;
                }
            }
            ++label;
            if (j + 1 < n && c[j] == '.' && isLabelChar(c[j + 1])) {
                ++j;
            } else if (j + 2 < n && c[j] == '.' && c[j + 1] == '\n' && isLabelChar(c[j + 2]) &&
                       !(c[j + 2] >= 'A' && c[j + 2] <= 'Z')) {
                // wrapped after a dot; a capital there starts the next sentence
                j += 2;
            } else {
                break;
            }
        }
        if (end < 0 || isFileType(c + top, end - top) || (split && !isCommonTopLevel(c + top, end - top))) {
            continue;
        }
        out.push_back(Found{start, end, Kind::Email, 0});
        resume = end;
    }
}

void findIbans(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    constexpr int kMax = 34;
    std::array<char32_t, kMax + 1> chars{};
    std::array<std::int32_t, kMax + 1> ends{};
    std::array<bool, kMax + 1> gapBefore{};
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
        const char32_t prev = before(v, p);
        if (isAsciiDigit(prev) || prev == '_') {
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
                gapBefore[size_t(count)] = gap;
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
                const bool lower = capitals < length;
                if (wordEnd && !(lower && (glued || spaced))) {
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

void findEmiratesIds(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.numbers) {
        if (p < resume || p + 2 >= n || c[p] != '7' || before(v, p) == '_' || continuesNumber(v, p)) {
            continue;
        }
        // 784 and twelve digits more, the separators anywhere (a wrapped line may split "784").
        readRun(v, p, 15, run);
        if (run.count < 15 || run.digits[1] != '8' || run.digits[2] != '4') {
            continue;
        }
        const std::int32_t next = run.pos[14] + 1;
        bool ok = run.gapAfter != Gap::None && !(next < n && isAsciiLetter(c[next]));
        for (int k = 1; k < 15 && ok; ++k) {
            const Gap g = run.gapBefore[size_t(k)];
            ok = g == Gap::None || g == Gap::Light || heavy(g);
        }
        if (ok) {
            out.push_back(Found{p, run.pos[14] + 1, Kind::EmiratesId, 2});
            resume = run.pos[14] + 1;
        }
    }
}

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

// Where a UAE number read from run ends (index of its last digit), or -1.
int uaeEnd(const TextView& v, const DigitRun& run, bool plus, bool parenBefore) {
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
        // The number ends with its seventh digit; a digit glued on makes it another number,
        // letters glued on a code ("...2025\t1Z211AA").
        const Gap after = last + 1 < run.count ? run.gapBefore[size_t(last + 1)] : run.gapAfter;
        const std::int32_t next = run.pos[size_t(last)] + 1;
        if (after == Gap::None || (next < v.size() && isAsciiLetter(v.chars[size_t(next)]))) {
            continue;
        }
        return last;
    }
    return -1;
}

} // namespace

void findUaePhones(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.numbers) {
        const char32_t ch = c[p];
        if (p < resume || (ch != '+' && ch != '0' && ch != '9' && ch != '(')) {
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
        if (digit >= n || !isAsciiDigit(c[digit]) || !numberMayStartAfter(before(v, start)) ||
            (plus ? gluedToCode(v, start) : continuesNumber(v, start))) {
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
        const int last = uaeEnd(v, run, plus, paren);
        if (last < 0) {
            continue;
        }
        out.push_back(Found{start, run.pos[size_t(last)] + 1, Kind::Phone, 3});
        resume = run.pos[size_t(last)] + 1;
    }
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

// The last digit of an international number read from run (the country code starts at
// digit codeStart), or -1.
int internationalEnd(const TextView& v, const DigitRun& run, int codeStart, bool allowFallback, bool single) {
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
    const auto groupEnd = [&](int k) {
        const std::int32_t next = run.pos[size_t(k)] + 1;
        if (next < v.size() && isAsciiLetter(v.chars[size_t(next)])) {
            return false; // letters glued on: a code
        }
        if (k + 1 < limit) {
            return run.gapBefore[size_t(k + 1)] != Gap::None;
        }
        if (k + 1 < run.count) {
            return run.gapBefore[size_t(k + 1)] != Gap::None;
        }
        return run.gapAfter != Gap::None;
    };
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
    const auto chooseBelow = [&](int below, auto valid) {
        int longest = -1;
        for (int k = below - 1; k >= codeStart; --k) {
            if (!groupEnd(k) || !valid(k) || open) {
                continue;
            }
            if (longest < 0) {
                longest = k;
            }
            // A short group after a complete number is a count or a time, not its end.
            if (lastGroupLength(k) >= 3) {
                return k;
            }
        }
        return longest;
    };
    const auto choose = [&](auto valid) {
        const int inCell = cell < limit ? chooseBelow(cell, valid) : -1;
        return inCell >= 0 ? inCell : chooseBelow(limit, valid);
    };
    if (plan) {
        const int found = choose([&](int k) {
            const int length = k + 1 - nsnStart - trunk;
            const int total = codeLength + length;
            return length >= plan->minLength && length <= plan->maxLength && total <= 15 &&
                   (!single || k + 1 == run.count);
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
        return total >= 8 && total <= 15;
    });
}

} // namespace

void findInternationalPhones(const TextView& v, const Starts& starts, std::vector<Found>& out) {
    const char32_t* c = v.chars.data();
    const std::int32_t n = v.size();
    DigitRun run;
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.numbers) {
        if (p < resume || p + 1 >= n) {
            continue;
        }
        const char32_t ch = c[p];
        std::int32_t digit = p;
        int codeStart = 0;
        bool fallback = false;
        bool single = false;
        if (ch == '+') {
            digit = c[p + 1] == ' ' && p + 2 < n ? p + 2 : p + 1; // "+ 44 20 ..."
            if (!isAsciiDigit(c[digit]) || !numberMayStartAfter(before(v, p)) || gluedToCode(v, p)) {
                continue;
            }
            fallback = true;
        } else if (ch == '0') {
            if (c[p + 1] != '0' || !numberMayStartAfter(before(v, p)) || continuesNumber(v, p)) {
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
        const int last = internationalEnd(v, run, codeStart, fallback, single);
        if (last < 0) {
            continue;
        }
        out.push_back(Found{start, run.pos[size_t(last)] + 1, Kind::Phone, 4});
        resume = run.pos[size_t(last)] + 1;
    }
}

namespace {

// The cluster at p follows groups of four letters and digits written like it ("GB03 IUZU
// 3182 7868 ..."), one of them mixing letters and digits: it is the rest of that code.
bool groupedCodeBefore(const TextView& v, std::int32_t p) {
    const char32_t* c = v.chars.data();
    std::int32_t q = p;
    for (int groups = 0; groups < 8; ++groups) {
        if (q < 5 || (c[q - 1] != ' ' && c[q - 1] != '-')) {
            return false;
        }
        bool letters = false;
        bool digits = false;
        for (std::int32_t k = q - 5; k < q - 1; ++k) {
            letters = letters || isAsciiLetter(c[k]);
            digits = digits || isAsciiDigit(c[k]);
            if (!isAsciiAlnum(c[k])) {
                return false;
            }
        }
        if (q - 6 >= 0 && isAsciiAlnum(c[q - 6])) {
            return false; // not a group of four
        }
        if (letters && digits) {
            return true;
        }
        if (!letters) {
            return false; // four digits: another group of the number itself
        }
        q -= 5;
    }
    return false;
}

struct Group {
    std::int32_t start;
    std::int32_t end;
    bool brokenBefore; // a line break stands between this group and the one before
    bool tabBefore;    // a tab does
    bool markBefore;   // a hyphen, dot or slash does
};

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
        int rank;     // 2: a printed layout, 1: the cluster without its short end groups
        bool uniform; // one kind of separator throughout
    };
    std::vector<Candidate> pending;
    std::int64_t pendingLast = -1;
    std::vector<char32_t> digits;
    std::vector<bool> taken;
    const auto group = [&](std::int64_t g) -> const Group& { return groups[size_t(g - base)]; };
    const auto size = [&](std::int64_t g) { return int(group(g).end - group(g).start); };
    bool hyphenBefore = false;   // the cluster goes on from a hyphenated code before it
    bool labelBefore = false;    // its first group is glued to letters ("CC5543...", "AE80 6263 ...")
    bool codeBefore = false;     // to letters that follow digits ("QA39ABCB0AN8249...")
    std::int64_t firstCell = -1; // the first group after a tab or line break: another cell or line
    const auto consider = [&](std::int64_t first, std::int64_t last, int count, int rank, bool uniform) {
        if (count < 13 || count > 19 || c[group(first).start] == '0' || (first == 0 && hyphenBefore)) {
            return;
        }
        // In the first cell, a number glued to a label starts with it; one glued to a code is
        // part of that code.
        const bool inFirstCell = firstCell < 0 || first < firstCell;
        if (inFirstCell && (codeBefore || (labelBefore && first > 0))) {
            return;
        }
        digits.clear();
        for (std::int64_t g = first; g <= last; ++g) {
            digits.insert(digits.end(), c + group(g).start, c + group(g).end);
        }
        if (luhnOk(digits.data(), int(digits.size()))) {
            pending.push_back(Candidate{first, last, count, rank, uniform});
            pendingLast = std::max(pendingLast, last);
        }
    };
    // A printed layout cut out of a longer run of four-digit groups is a part of another
    // number (an account or a reference), not a card.
    const auto partOfLongerRun = [&](const Candidate& k) {
        if (k.rank != 2 || k.first == k.last) {
            return false;
        }
        const bool before = k.first > base && size(k.first - 1) == 4 && !group(k.first).brokenBefore;
        const bool after = k.last < lastGroup && size(k.last + 1) == 4 && size(k.last) == 4 &&
                           !group(k.last + 1).brokenBefore;
        return before || after;
    };
    // Overlapping candidates are settled together: printed layouts first, then more digits,
    // then the earlier one.
    const auto settle = [&]() {
        if (pending.empty()) {
            return;
        }
        std::stable_sort(pending.begin(), pending.end(), [](const Candidate& x, const Candidate& y) {
            if (x.rank != y.rank) {
                return x.rank > y.rank;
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
        taken.assign(size_t(pendingLast - low + 1), false);
        for (const Candidate& k : pending) {
            if (partOfLongerRun(k)) {
                continue;
            }
            bool free = true;
            for (std::int64_t g = k.first; g <= k.last && free; ++g) {
                free = !taken[size_t(g - low)];
            }
            if (!free) {
                continue;
            }
            for (std::int64_t g = k.first; g <= k.last; ++g) {
                taken[size_t(g - low)] = true;
            }
            out.push_back(Found{group(k.first).start, group(k.last).end, Kind::Card, 5});
        }
        pending.clear();
        pendingLast = -1;
    };
    // The windows ending at group g in printed layouts. A line break may have split a group
    // ("7105 58\n63"): the layout is also tried with such groups joined again.
    std::int64_t lastBreak = -10; // the last group a wrapped line stands before
    const auto windowsEndingAt = [&](std::int64_t g) {
        if (size(g) >= 13) {
            consider(g, g, size(g), 2, true);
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
            bool uniform = true;
            for (std::int64_t k = first; k <= g; ++k) {
                sizes[parts++] = size(k);
                tabs = tabs || (k > first && group(k).tabBefore);
                marks = marks || (k > first && group(k).markBefore);
                // a wrapped line is no separator anyone chose
                uniform = uniform && (k <= first + 1 || (group(k).tabBefore == group(first + 1).tabBefore &&
                                                         group(k).markBefore == group(first + 1).markBefore));
                if (k > first && group(k).brokenBefore) {
                    joined[merged - 1] += size(k);
                } else {
                    joined[merged++] = size(k);
                }
            }
            if (tabs && marks) {
                continue; // hyphens or dots beside a tab: the tab is a table's cell boundary
            }
            if (cardLayout(sizes, parts) || (merged < parts && merged > 1 && cardLayout(joined, merged))) {
                consider(first, g, count, 2, uniform);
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
            consider(from, to, count, 1, false);
        }
    };
    std::int32_t resume = 0;
    for (const std::int32_t p : starts.numbers) {
        if (p < resume || !isAsciiDigit(c[p])) {
            continue;
        }
        // A cluster: digit groups joined by spaces, hyphens, dots, slashes or line breaks. Read
        // one group at a time; the windows ending at each new group are tried as it comes.
        const char32_t first = before(v, p);
        hyphenBefore = first == '-';
        labelBefore = isAsciiLetter(first);
        codeBefore = gluedToCode(v, p) || groupedCodeBefore(v, p);
        firstCell = -1;
        groups.clear();
        base = 0;
        lastGroup = -1;
        std::int32_t q = p;
        std::int32_t clusterEnd = p;
        bool broken = false;
        bool tabbed = false;
        bool marked = false;
        bool more = true;
        std::int64_t stretch = 0; // since the last tab or line break
        while (more) {
            std::int32_t e = q;
            while (e < n && isAsciiDigit(c[e])) {
                ++e;
            }
            groups.push_back(Group{q, e, broken, tabbed, marked});
            ++lastGroup;
            if (broken) {
                lastBreak = lastGroup;
            }
            std::int32_t next = -1;
            tabbed = false;
            marked = false;
            const Gap gap = gapAt(v, e, next, &tabbed, &marked);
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
        resume = clusterEnd;
        const char32_t after = clusterEnd < n ? c[clusterEnd] : 0;
        // Digits inside a word of letters and digits.
        if (isAsciiLetter(first) && isAsciiLetter(after)) {
            pending.clear();
            pendingLast = -1;
            continue;
        }
        if (after == '-') {
            // the last groups belong to a longer hyphenated code
            pending.erase(std::remove_if(pending.begin(), pending.end(),
                                         [&](const Candidate& k) { return k.last == lastGroup; }),
                          pending.end());
        }
        wholeStretch(stretch, lastGroup);
        settle();
    }
}

} // namespace solvane::masking
