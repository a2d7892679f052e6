#include "custom_code/actions/mask_text_view.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>

namespace solvane::masking {
namespace {

// ---------------------------------------------------------------------------------------
// Folding of single characters

constexpr std::uint32_t kDrop = 0xFFFFFFFFu;
constexpr std::uint32_t kMulti = 0x80000000u;

bool isApostrophe(char32_t c) {
    return c == 0x2018 || c == 0x2019 || c == 0x201B || c == 0x02BC || c == 0x02BB || c == 0x0060 ||
           c == 0x00B4 || c == 0x2032 || c == 0xFF07;
}

// Arabic letters people write either way: hamza carriers and the madda or wasla on alef
// (often left out when typing), teh marbuta and heh at a word's end, and the Persian keheh
// and yeh of Persian and Urdu keyboards. Alef maqsura stays apart from yeh: "على" ("on") is
// not the name "علي".
char32_t arabicSpelling(char32_t c) {
    switch (c) {
    case 0x0622:
    case 0x0623:
    case 0x0625:
    case 0x0671:
    case 0x0672:
    case 0x0673:
        return 0x0627;
    case 0x0624:
        return 0x0648;
    case 0x0626:
    case 0x06CC:
        return 0x064A;
    case 0x0629:
    case 0x06C0:
    case 0x06C1:
    case 0x06C2:
    case 0x06C3:
        return 0x0647;
    case 0x06A9:
        return 0x0643;
    default:
        return 0;
    }
}

// Latin letters without a decomposition that stand for a plain letter in names typed on
// keyboards without them.
char32_t latinBase(char32_t c) {
    switch (c) {
    case 0x0141:
        return 'L';
    case 0x0142:
        return 'l';
    case 0x00D8:
        return 'O';
    case 0x00F8:
        return 'o';
    case 0x0110:
        return 'D';
    case 0x0111:
        return 'd';
    case 0x0126:
        return 'H';
    case 0x0127:
        return 'h';
    case 0x0131:
        return 'i';
    default:
        return 0;
    }
}

bool foldedAway(QChar::Decomposition tag) {
    // Circled, superscript, subscript, fraction, squared and vertical forms are not the
    // plain characters in running text: a footnote mark after a number is not a digit of it.
    switch (tag) {
    case QChar::Circle:
    case QChar::Super:
    case QChar::Sub:
    case QChar::Fraction:
    case QChar::Square:
    case QChar::Vertical:
        return false;
    default:
        return true;
    }
}

void foldSlow(char32_t c, std::u32string& out) {
    if (c == '\t') {
        out += U'\t'; // a field separator in pasted tables, kept apart from spaces
        return;
    }
    if (c == 0x0B || c == 0x0C) {
        out += U' ';
        return;
    }
    if (c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029) {
        out += U'\n';
        return;
    }
    if (isApostrophe(c)) {
        out += U'\'';
        return;
    }
    if (c < 0x80) {
        out += c;
        return;
    }
    if (const char32_t a = arabicSpelling(c)) {
        out += a;
        return;
    }
    if (const char32_t l = latinBase(c)) {
        out += l;
        return;
    }
    if (c == 0x00DF) {
        out += U"ss";
        return;
    }
    if (c == 0x1E9E) {
        out += U"SS";
        return;
    }
    if (c == 0x0640) {
        return; // tatweel: stretches a word, is no letter of it
    }
    const QChar::Category cat = QChar::category(c);
    if (cat == QChar::Other_Format || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_Enclosing) {
        return; // invisible joiners, direction marks, soft hyphen, diacritics, accents
    }
    if (cat == QChar::Separator_Space) {
        out += U' ';
        return;
    }
    if (cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph) {
        out += U'\n';
        return;
    }
    if (cat == QChar::Punctuation_Dash || c == 0x2212 || c == 0x2043 || c == 0x02D7) {
        out += U'-';
        return;
    }
    if (cat == QChar::Number_DecimalDigit) {
        const int v = QChar::digitValue(c);
        if (v >= 0 && v <= 9) {
            out += char32_t('0' + v);
            return;
        }
    }
    if (c >= 0xAC00 && c <= 0xD7A3) {
        out += c; // Hangul syllables stay whole
        return;
    }
    const QChar::Decomposition tag = QChar::decompositionTag(c);
    if (tag != QChar::NoDecomposition && foldedAway(tag)) {
        const QString d = QChar::decomposition(c);
        for (qsizetype k = 0; k < d.size(); ++k) {
            char32_t part = d.at(k).unicode();
            if (d.at(k).isHighSurrogate() && k + 1 < d.size()) {
                part = QChar::surrogateToUcs4(d.at(k), d.at(k + 1));
                ++k;
            }
            foldSlow(part, out);
        }
        return;
    }
    out += c;
}

struct FoldTable {
    std::vector<std::uint32_t> entry; // per BMP code point
    std::vector<char32_t> pool;       // results longer than one character
    std::bitset<0x10000> word;        // isWordChar of the BMP
};

const FoldTable& foldTable() {
    static const std::unique_ptr<FoldTable> table = [] {
        auto t = std::make_unique<FoldTable>();
        t->entry.resize(0x10000);
        std::u32string out;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                t->entry[c] = c;
                continue;
            }
            out.clear();
            foldSlow(c, out);
            if (out.empty()) {
                t->entry[c] = kDrop;
            } else if (out.size() == 1) {
                t->entry[c] = out[0];
            } else {
                t->entry[c] = kMulti | (std::uint32_t(out.size()) << 24) | std::uint32_t(t->pool.size());
                t->pool.insert(t->pool.end(), out.begin(), out.end());
            }
            const QChar::Category cat = QChar::category(c);
            t->word[c] = c == '_' || QChar::isLetterOrNumber(c) || cat == QChar::Mark_SpacingCombining;
        }
        return t;
    }();
    return *table;
}

// ---------------------------------------------------------------------------------------
// Sources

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
    char32_t unit(std::int32_t i) const { return p[i]; }
    // Valid UTF-8 only (checked by the caller).
    char32_t decode(std::int32_t i, std::int32_t& length) const {
        return codePointAt(std::string_view(reinterpret_cast<const char*>(p), size_t(n)), i, length);
    }
};

int hexValue(char32_t u, bool upperOnly) {
    if (u >= '0' && u <= '9') {
        return int(u - '0');
    }
    if (u >= 'A' && u <= 'F') {
        return int(u - 'A' + 10);
    }
    if (!upperOnly && u >= 'a' && u <= 'f') {
        return int(u - 'a' + 10);
    }
    return -1;
}

// Named character references that matter for the values masked: punctuation a value is
// written with, spaces and invisibles, and the Latin-1 letters of names.
const QHash<QByteArray, char32_t>& namedEntities() {
    static const QHash<QByteArray, char32_t> names = [] {
        QHash<QByteArray, char32_t> map;
        const std::pair<const char*, char32_t> table[] = {
            {"amp", '&'},        {"lt", '<'},        {"gt", '>'},
            {"quot", '"'},       {"apos", '\''},     {"commat", '@'},
            {"period", '.'},     {"plus", '+'},      {"minus", 0x2212},
            {"hyphen", 0x2010},  {"dash", 0x2010},   {"ndash", 0x2013},
            {"mdash", 0x2014},   {"lpar", '('},      {"rpar", ')'},
            {"lsqb", '['},       {"rsqb", ']'},      {"lbrack", '['},
            {"rbrack", ']'},     {"lcub", '{'},      {"rcub", '}'},
            {"lbrace", '{'},     {"rbrace", '}'},    {"num", '#'},
            {"colon", ':'},      {"semi", ';'},      {"sol", '/'},
            {"bsol", '\\'},      {"percnt", '%'},    {"equals", '='},
            {"quest", '?'},      {"excl", '!'},      {"comma", ','},
            {"lowbar", '_'},     {"UnderBar", '_'},  {"rsquo", 0x2019},
            {"lsquo", 0x2018},   {"rsquor", 0x2019}, {"prime", 0x2032},
            {"grave", '`'},      {"ast", '*'},       {"dollar", '$'},
            {"verbar", '|'},     {"Tab", '\t'},      {"NewLine", '\n'},
            {"ensp", 0x2002},    {"emsp", 0x2003},   {"thinsp", 0x2009},
            {"hairsp", 0x200A},  {"numsp", 0x2007},  {"puncsp", 0x2008},
            {"emsp13", 0x2004},  {"emsp14", 0x2005}, {"MediumSpace", 0x205F},
            {"NoBreak", 0x2060}, {"zwj", 0x200D},    {"zwnj", 0x200C},
            {"lrm", 0x200E},     {"rlm", 0x200F},    {"ZeroWidthSpace", 0x200B},
            {"OElig", 0x0152},   {"oelig", 0x0153},  {"Scaron", 0x0160},
            {"scaron", 0x0161},  {"Yuml", 0x0178},   {"Zcaron", 0x017D},
            {"zcaron", 0x017E},
        };
        for (const auto& [name, c] : table) {
            map.insert(QByteArray(name), c);
        }
        // The Latin-1 block from U+00A0 in order, as HTML names it.
        const char* latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
            "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
            "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
            "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
            "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
            "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
            "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
            "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
            "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        for (size_t k = 0; k < std::size(latin1); ++k) {
            map.insert(QByteArray(latin1[k]), char32_t(0xA0 + k));
        }
        return map;
    }();
    return names;
}

bool isAsciiSpace(char32_t u) {
    return u == ' ' || u == '\t';
}

// u equals the given lower-case ASCII character, in either case.
bool matchesAsciiNoCase(char32_t u, char lower) {
    const char32_t folded = u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    return folded == char32_t(lower);
}

template <class Source> class Builder {
public:
    Builder(const Source& source, TextView& out)
        : s_(source)
        , n_(source.n)
        , table_(foldTable())
        , v_(out) {
        // A buffer grown for a much longer text before is let go rather than kept.
        if (v_.chars.capacity() > std::max<size_t>(size_t(1) << 20, 4 * size_t(n_))) {
            std::vector<char32_t>().swap(v_.chars);
            std::vector<TextView::Run>().swap(v_.runs);
        }
        v_.chars.clear();
        v_.runs.clear();
        v_.chars.reserve(size_t(n_));
    }

    void run() {
        checkVcard(0);
        std::int32_t i = 0;
        while (i < n_) {
            const char32_t u = s_.unit(i);
            if (u < 0x80 && kPlainAscii[u]) {
                i = plainRun(i);
                continue;
            }
            if (u >= 0x80) {
                std::int32_t length = 1;
                const char32_t c = s_.decode(i, length);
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

private:
    // ASCII that folds to itself and starts no escape or form: most of any text. Copied in
    // bulk; a space in it ends a query token.
    static constexpr std::array<bool, 128> kPlainAscii = [] {
        std::array<bool, 128> plain{};
        for (int c = 0x20; c < 0x7F; ++c) {
            plain[size_t(c)] = true;
        }
        for (const char c : {'%', '=', '&', '\\', '[', '(', '{', '<', '+', '?', '`'}) {
            plain[size_t(c)] = false;
        }
        return plain;
    }();

    std::int32_t plainRun(std::int32_t i) {
        std::int32_t j = i;
        bool sawSpace = false;
        while (j < n_) {
            const char32_t u = s_.unit(j);
            if (u >= 0x80 || !kPlainAscii[u]) {
                break;
            }
            if (u == ' ') {
                // " at " and " dot " may spell out an address
                const char32_t next = j + 1 < n_ ? s_.unit(j + 1) : 0;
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
        if (i != expected_ || width_ != 1) {
            startRun(i, i + 1);
        }
        v_.chars.insert(v_.chars.end(), s_.p + i, s_.p + j);
        expected_ = j;
        lastFrom_ = j - 1;
        if (sawSpace) {
            queryToken_ = false;
        }
        return j;
    }

    void push(char32_t c, std::int32_t a, std::int32_t b) {
        if (a != expected_ || b - a != width_) {
            startRun(a, b);
        }
        v_.chars.push_back(c);
        expected_ = b;
        lastFrom_ = a;
    }

    void startRun(std::int32_t a, std::int32_t b) {
        const auto view = std::int32_t(v_.chars.size());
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

    // Drops the folded characters from index size on.
    void truncate(size_t size) {
        v_.chars.resize(size);
        while (!v_.runs.empty() && size_t(v_.runs.back().view) >= size) {
            v_.runs.pop_back();
        }
        expected_ = -1;
        width_ = -1;
        lastFrom_ = size > 0 ? v_.from(std::int32_t(size) - 1) : -1;
    }

    void addFolded(char32_t c, std::int32_t a, std::int32_t b) {
        if (c < 0x10000) {
            const std::uint32_t e = table_.entry[c];
            if (e == kDrop) {
                return;
            }
            if (e & kMulti) {
                const std::uint32_t length = (e >> 24) & 0x7F;
                const std::uint32_t offset = e & 0xFFFFFF;
                for (std::uint32_t k = 0; k < length; ++k) {
                    push(table_.pool[offset + k], a, b);
                }
                return;
            }
            if (e == ' ' || e == '\n') {
                queryToken_ = false;
            }
            push(e, a, b);
            return;
        }
        slow_.clear();
        foldSlow(c, slow_);
        for (const char32_t f : slow_) {
            push(f, a, b);
        }
    }

    char32_t last() const { return v_.chars.empty() ? 0 : v_.chars.back(); }

    // A UTF-8 character written as escaped bytes ("%D8%B3", "=D8=B3"): the code point and the
    // index after it, or -1.
    std::int32_t escapedUtf8(std::int32_t i, char32_t mark, bool upperOnly, char32_t& cp) const {
        const auto byteAt = [&](std::int32_t j) {
            if (j + 2 >= n_ || s_.unit(j) != mark) {
                return -1;
            }
            const int hi = hexValue(s_.unit(j + 1), upperOnly);
            const int lo = hexValue(s_.unit(j + 2), upperOnly);
            return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
        };
        const int b0 = byteAt(i);
        if (b0 < 0) {
            return -1;
        }
        if (b0 < 0x80) {
            cp = char32_t(b0);
            return i + 3;
        }
        int length = 0;
        char32_t value = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            value = char32_t(b0 & 0x1F);
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            value = char32_t(b0 & 0x0F);
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            value = char32_t(b0 & 0x07);
        } else {
            return -1;
        }
        for (int k = 1; k < length; ++k) {
            const int b = byteAt(i + 3 * k);
            if (b < 0x80 || b > 0xBF) {
                return -1;
            }
            value = (value << 6) | char32_t(b & 0x3F);
        }
        const char32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return -1;
        }
        cp = value;
        return i + 3 * length;
    }

    // URL encoding. Letters and digits are never escaped by an encoder, so "%41" is left as
    // written.
    std::int32_t percent(std::int32_t i) {
        char32_t cp = 0;
        const std::int32_t end = escapedUtf8(i, '%', false, cp);
        if (end < 0 || (cp < 0x80 && isAsciiAlnum(cp))) {
            push('%', i, i + 1);
            return i + 1;
        }
        addFolded(cp, i, end);
        return end;
    }

    // Quoted-printable: "=XX" in capitals, and "=" before a line break as a soft break
    // (handled at the break). A two-digit "=XX" is mostly ordinary text ("x=2024"), so of
    // those only "=40" between an address's parts is read as "@"; escapes with a letter
    // ("=2E", "=3D", "=D8=B3") are read wherever they stand.
    std::int32_t equals(std::int32_t i) {
        char32_t cp = 0;
        const std::int32_t end = escapedUtf8(i, '=', true, cp);
        if (end >= 0) {
            bool accept = cp >= 0x80;
            if (cp < 0x80) {
                const bool hasLetter = s_.unit(i + 1) >= 'A' || s_.unit(i + 2) >= 'A';
                const bool printable = cp > 0x20 && cp < 0x7F && !isAsciiAlnum(cp);
                accept = hasLetter && printable;
                if (cp == '@') {
                    // between the parts of an address, the domain maybe after a soft break
                    std::int32_t k = end;
                    if (k + 1 < n_ && s_.unit(k) == '=' &&
                        (s_.unit(k + 1) == '\n' || s_.unit(k + 1) == '\r')) {
                        k += s_.unit(k + 1) == '\r' && k + 2 < n_ && s_.unit(k + 2) == '\n' ? 3 : 2;
                    }
                    accept = isAsciiAlnum(last()) && k < n_ && isAsciiLetter(s_.unit(k));
                }
            }
            if (accept) {
                addFolded(cp, i, end);
                return end;
            }
        }
        const bool afterKey = i > 0 && (isAsciiAlnum(s_.unit(i - 1)) || s_.unit(i - 1) == '_');
        if ((queryToken_ || afterKey) && i >= valueEnd_) {
            // A query or form value starts ("?phone=", "&name="): find where it ends once,
            // and whether it holds an address.
            std::int32_t j = i + 1;
            valueHasAt_ = false;
            while (j < n_) {
                const char32_t u = s_.unit(j);
                if (u == '&' || u == '#' || u == ' ' || u == '\t' || u == '\n' || u == '\r') {
                    break;
                }
                if (u == '@' || (u == '%' && j + 2 < n_ && s_.unit(j + 1) == '4' && s_.unit(j + 2) == '0')) {
                    valueHasAt_ = true;
                }
                ++j;
            }
            valueEnd_ = j;
        }
        push('=', i, i + 1);
        return i + 1;
    }

    // In a form-encoded query value "+" stands for a space ("Sara+Ali", "%2B971+50+123").
    std::int32_t plus(std::int32_t i) {
        if (i < valueEnd_ && !valueHasAt_ && (isWordChar(last()) || last() == ')') && i + 1 < n_) {
            const char32_t next = s_.unit(i + 1);
            if (isAsciiAlnum(next) || next == '%' || next >= 0x80) {
                push(' ', i, i + 1);
                return i + 1;
            }
        }
        push('+', i, i + 1);
        return i + 1;
    }

    std::int32_t entity(std::int32_t i) {
        std::int32_t j = i + 1;
        if (j < n_ && s_.unit(j) == '#') {
            ++j;
            const bool hexMode = j < n_ && (s_.unit(j) == 'x' || s_.unit(j) == 'X');
            if (hexMode) {
                ++j;
            }
            char32_t value = 0;
            int count = 0;
            while (j < n_ && count < 8) {
                const int d = hexMode ? hexValue(s_.unit(j), false)
                                      : (isAsciiDigit(s_.unit(j)) ? int(s_.unit(j) - '0') : -1);
                if (d < 0) {
                    break;
                }
                value = value * (hexMode ? 16 : 10) + char32_t(d);
                ++count;
                ++j;
            }
            if (count > 0 && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
                if (j < n_ && s_.unit(j) == ';') {
                    ++j;
                }
                addFolded(value, i, j);
                return j;
            }
        } else {
            QByteArray name;
            while (j < n_ && name.size() < 32 && isAsciiAlnum(s_.unit(j))) {
                name.append(char(s_.unit(j)));
                ++j;
            }
            if (!name.isEmpty() && j < n_ && s_.unit(j) == ';') {
                const auto found = namedEntities().constFind(name);
                if (found != namedEntities().constEnd()) {
                    addFolded(*found, i, j + 1);
                    return j + 1;
                }
            }
        }
        push('&', i, i + 1);
        return i + 1;
    }

    // JSON "\uXXXX", surrogate pairs included.
    std::int32_t jsonEscape(std::int32_t i) {
        const auto unitAt = [&](std::int32_t j) -> int {
            if (j + 5 >= n_ || s_.unit(j) != '\\' || s_.unit(j + 1) != 'u') {
                return -1;
            }
            int value = 0;
            for (int k = 2; k < 6; ++k) {
                const int d = hexValue(s_.unit(j + k), false);
                if (d < 0) {
                    return -1;
                }
                value = value * 16 + d;
            }
            return value;
        };
        const int first = unitAt(i);
        if (first > 0) {
            if (first >= 0xD800 && first <= 0xDBFF) {
                const int second = unitAt(i + 6);
                if (second >= 0xDC00 && second <= 0xDFFF) {
                    addFolded(QChar::surrogateToUcs4(char16_t(first), char16_t(second)), i, i + 12);
                    return i + 12;
                }
            } else if (first < 0xDC00 || first > 0xDFFF) {
                addFolded(char32_t(first), i, i + 6);
                return i + 6;
            }
        }
        push('\\', i, i + 1);
        return i + 1;
    }

    void checkVcard(std::int32_t i) {
        const auto startsWith = [&](const char* word) {
            std::int32_t j = i;
            for (const char* p = word; *p; ++p, ++j) {
                if (j >= n_ || !matchesAsciiNoCase(s_.unit(j), *p)) {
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
    std::int32_t lineBreak(std::int32_t i) {
        queryToken_ = false;
        std::int32_t j = i + 1;
        if (s_.unit(i) == '\r' && j < n_ && s_.unit(j) == '\n') {
            ++j;
        }
        if (vcard_ && j < n_ && isAsciiSpace(s_.unit(j))) {
            return j + 1;
        }
        if (!v_.chars.empty() && v_.chars.back() == '=' && v_.from(v_.size() - 1) == i - 1 && i >= 2 &&
            s_.unit(i - 2) != '\n' && s_.unit(i - 2) != '\r') {
            truncate(v_.chars.size() - 1);
            return j;
        }
        std::int32_t k = j;
        while (k < n_ && isAsciiSpace(s_.unit(k))) {
            ++k;
        }
        std::int32_t end = j;
        if (k < n_ && s_.unit(k) == '>') {
            while (k < n_ && (s_.unit(k) == '>' || isAsciiSpace(s_.unit(k)))) {
                ++k;
            }
            end = k;
        }
        push('\n', i, end);
        checkVcard(end);
        return end;
    }

    // "at" (2) or "dot" (3) in any case at j, or 0.
    int spelledWordAt(std::int32_t j) const {
        if (j + 1 < n_ && matchesAsciiNoCase(s_.unit(j), 'a') && matchesAsciiNoCase(s_.unit(j + 1), 't')) {
            return 2;
        }
        if (j + 2 < n_ && matchesAsciiNoCase(s_.unit(j), 'd') && matchesAsciiNoCase(s_.unit(j + 1), 'o') &&
            matchesAsciiNoCase(s_.unit(j + 2), 't')) {
            return 3;
        }
        return 0;
    }

    // "sara at example dot com": an address spelled out in words. Read as one only when the
    // whole address follows: a domain whose labels are joined by at least one spelled " dot "
    // and that ends in letters ("look at example.com" is prose). The " dot "s found are read
    // as dots when the text gets there.
    bool spelledAddressAt(std::int32_t i) {
        // i: the space before "at"; the local part ends just before it.
        if (v_.chars.empty() || !(isAsciiAlnum(v_.chars.back()) || v_.chars.back() == '_')) {
            return false;
        }
        std::int32_t j = i + 4; // " at "
        std::vector<std::int32_t> dots;
        int labels = 0;
        bool lettersOnly = false;
        std::int32_t lastLength = 0;
        const std::int32_t limit = std::min(n_, i + 260);
        while (j < limit) {
            const std::int32_t labelStart = j;
            lettersOnly = true;
            while (j < limit && (isAsciiAlnum(s_.unit(j)) || s_.unit(j) == '-')) {
                lettersOnly = lettersOnly && isAsciiLetter(s_.unit(j));
                ++j;
            }
            if (j == labelStart) {
                return false;
            }
            lastLength = j - labelStart;
            ++labels;
            if (j + 5 <= n_ && s_.unit(j) == ' ' && spelledWordAt(j + 1) == 3 && s_.unit(j + 4) == ' ' &&
                j + 5 < n_ && isAsciiAlnum(s_.unit(j + 5))) {
                dots.push_back(j);
                j += 5;
            } else if (j + 1 < n_ && s_.unit(j) == '.' && isAsciiAlnum(s_.unit(j + 1))) {
                ++j;
            } else {
                break;
            }
        }
        if (dots.empty() || labels < 2 || !lettersOnly || lastLength < 2) {
            return false;
        }
        pendingDots_.insert(pendingDots_.end(), dots.begin(), dots.end());
        localDots();
        return true;
    }

    // "john dot smith at ...": the " dot "s already read in the local part become dots too.
    void localDots() {
        const auto isLocal = [](char32_t c) { return isAsciiAlnum(c) || c == '_' || c == '-' || c == '+'; };
        const auto spelledDotAt = [&](size_t k) {
            const char32_t* t = v_.chars.data() + k;
            return t[0] == ' ' && matchesAsciiNoCase(t[1], 'd') && matchesAsciiNoCase(t[2], 'o') &&
                   matchesAsciiNoCase(t[3], 't') && t[4] == ' ';
        };
        std::vector<size_t> found;
        size_t k = v_.chars.size();
        while (k > 0 && isLocal(v_.chars[k - 1])) {
            --k;
        }
        while (k >= 6 && found.size() < 8 && spelledDotAt(k - 5) && isLocal(v_.chars[k - 6])) {
            k -= 5;
            found.push_back(k);
            while (k > 0 && isLocal(v_.chars[k - 1])) {
                --k;
            }
        }
        if (found.empty()) {
            return;
        }
        // Read the tail again from the first of them, each " dot " as one dot.
        const size_t first = found.back();
        struct Unit {
            char32_t c;
            std::int32_t from;
            std::int32_t to;
        };
        std::vector<Unit> tail;
        for (size_t m = first; m < v_.chars.size(); ++m) {
            if (std::find(found.begin(), found.end(), m) != found.end()) {
                tail.push_back(Unit{'.', v_.from(std::int32_t(m)), v_.to(std::int32_t(m + 4))});
                m += 4;
                continue;
            }
            tail.push_back(Unit{v_.chars[m], v_.from(std::int32_t(m)), v_.to(std::int32_t(m))});
        }
        truncate(first);
        for (const Unit& u : tail) {
            push(u.c, u.from, u.to);
        }
    }

    // A space that may start " at " or " dot " of an address spelled out in words.
    std::int32_t space(std::int32_t i) {
        queryToken_ = false;
        if (nextDot_ < pendingDots_.size() && pendingDots_[nextDot_] == i) {
            ++nextDot_;
            push('.', i, i + 5);
            return i + 5;
        }
        if (i + 3 < n_ && spelledWordAt(i + 1) == 2 && s_.unit(i + 3) == ' ' && spelledAddressAt(i)) {
            push('@', i, i + 4);
            return i + 4;
        }
        push(' ', i, i + 1);
        return i + 1;
    }

    // "sara [at] example [dot] com", "(at)", "{dot}", "<at>", "[.]", "(@)": the address's "@"
    // and ".", spelled out in brackets so that harvesters miss them.
    std::int32_t spelledOut(std::int32_t i) {
        const char32_t open = s_.unit(i);
        const char32_t close = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}' : '>';
        std::int32_t j = i + 1;
        if (j < n_ && s_.unit(j) == ' ') {
            ++j;
        }
        char32_t symbol = 0;
        if (j < n_ && (s_.unit(j) == '@' || s_.unit(j) == '.')) {
            symbol = s_.unit(j);
            j += 1;
        } else if (const int length = spelledWordAt(j)) {
            symbol = length == 2 ? '@' : '.';
            j += length;
        }
        if (symbol != 0 && j < n_ && s_.unit(j) == ' ') {
            ++j;
        }
        if (symbol == 0 || j >= n_ || s_.unit(j) != close) {
            addFolded(open, i, i + 1);
            return i + 1;
        }
        ++j;
        // Spaces on both sides belong to the spelled-out sign when letters or digits stand
        // beyond them.
        size_t keep = v_.chars.size();
        int spaces = 0;
        while (keep > 0 && v_.chars[keep - 1] == ' ' && spaces < 2) {
            --keep;
            ++spaces;
        }
        std::int32_t after = j;
        int trailing = 0;
        while (after < n_ && s_.unit(after) == ' ' && trailing < 2) {
            ++after;
            ++trailing;
        }
        if (keep == 0 || !isAsciiAlnum(v_.chars[keep - 1]) || after >= n_ || !isAsciiAlnum(s_.unit(after))) {
            addFolded(open, i, i + 1);
            return i + 1;
        }
        const std::int32_t start = keep < v_.chars.size() ? v_.from(std::int32_t(keep)) : i;
        truncate(keep);
        push(symbol, start, after);
        return after;
    }

    const Source& s_;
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
    std::int32_t valueEnd_ = 0;
};

} // namespace

std::int32_t TextView::from(std::int32_t i) const {
    const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                     [](std::int32_t index, const Run& r) { return index < r.view; });
    const Run& r = *std::prev(it);
    return r.width > 0 ? r.source + (i - r.view) * r.width : r.source;
}

std::int32_t TextView::to(std::int32_t i) const {
    const auto it = std::upper_bound(runs.begin(), runs.end(), i,
                                     [](std::int32_t index, const Run& r) { return index < r.view; });
    const Run& r = *std::prev(it);
    return r.width > 0 ? r.source + (i - r.view + 1) * r.width : r.source + r.extent;
}

void foldInto(QStringView text, TextView& view) {
    const Utf16Source source{reinterpret_cast<const char16_t*>(text.utf16()), std::int32_t(text.size())};
    Builder<Utf16Source>(source, view).run();
}

void foldInto(std::string_view utf8, TextView& view) {
    const Utf8Source source{reinterpret_cast<const unsigned char*>(utf8.data()), std::int32_t(utf8.size())};
    Builder<Utf8Source>(source, view).run();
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
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::u32string foldedChars(QStringView text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    const FoldTable& table = foldTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        }
        if (c >= 0x10000) {
            foldSlow(c, out);
            continue;
        }
        const std::uint32_t e = table.entry[c];
        if (e == kDrop) {
            continue;
        }
        if (e & kMulti) {
            const std::uint32_t length = (e >> 24) & 0x7F;
            const std::uint32_t offset = e & 0xFFFFFF;
            out.append(table.pool.data() + offset, length);
            continue;
        }
        out += char32_t(e);
    }
    return out;
}

bool isWordChar(char32_t c) {
    if (c < 0x10000) {
        return foldTable().word[c];
    }
    return QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_SpacingCombining;
}

bool isLetter(char32_t c) {
    if (c < 0x80) {
        return isAsciiLetter(c);
    }
    return QChar::isLetter(c);
}

char32_t caseFolded(char32_t c) {
    return QChar::toCaseFolded(c);
}

} // namespace solvane::masking
