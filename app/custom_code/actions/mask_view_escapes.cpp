#include "custom_code/actions/mask_view_writer.h"

#include <QByteArray>
#include <QHash>

// The encodings a value travels in, decoded where they stand: URL %XX, quoted-printable =XX,
// HTML character references, JSON \uXXXX, and "+" for a space in form values.
namespace solvane::masking {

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

namespace {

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

} // namespace

// A UTF-8 character written as escaped bytes ("%D8%B3", "=D8=B3"): the code point and the
// index after it, or -1.
std::int32_t ViewWriter::escapedUtf8(std::int32_t i, char32_t mark, bool upperOnly, char32_t& cp) const {
    const auto byteAt = [&](std::int32_t j) {
        if (j + 2 >= n_ || u_[j] != mark) {
            return -1;
        }
        const int hi = hexValue(u_[j + 1], upperOnly);
        const int lo = hexValue(u_[j + 2], upperOnly);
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
std::int32_t ViewWriter::percent(std::int32_t i) {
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
std::int32_t ViewWriter::equals(std::int32_t i) {
    char32_t cp = 0;
    const std::int32_t end = escapedUtf8(i, '=', true, cp);
    if (end >= 0) {
        bool accept = cp >= 0x80;
        if (cp < 0x80) {
            const bool hasLetter = u_[i + 1] >= 'A' || u_[i + 2] >= 'A';
            const bool printable = cp > 0x20 && cp < 0x7F && !isAsciiAlnum(cp);
            accept = hasLetter && printable;
            if (cp == '@') {
                // between the parts of an address, the domain maybe after a soft break
                std::int32_t k = end;
                if (k + 1 < n_ && u_[k] == '=' && (u_[k + 1] == '\n' || u_[k + 1] == '\r')) {
                    k += u_[k + 1] == '\r' && k + 2 < n_ && u_[k + 2] == '\n' ? 3 : 2;
                }
                accept = isAsciiAlnum(last()) && k < n_ && isAsciiLetter(u_[k]);
            }
        }
        if (accept) {
            addFolded(cp, i, end);
            return end;
        }
    }
    const bool afterKey = i > 0 && (isAsciiAlnum(u_[i - 1]) || u_[i - 1] == '_');
    if ((queryToken_ || afterKey) && i >= valueEnd_) {
        // A query or form value starts ("?phone=", "&name="): find where it ends once,
        // and whether it holds an address.
        std::int32_t j = i + 1;
        valueHasAt_ = false;
        while (j < n_) {
            const char32_t u = u_[j];
            if (u == '&' || u == '#' || u == ' ' || u == '\t' || u == '\n' || u == '\r') {
                break;
            }
            if (u == '@' || (u == '%' && j + 2 < n_ && u_[j + 1] == '4' && u_[j + 2] == '0')) {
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
std::int32_t ViewWriter::plus(std::int32_t i) {
    if (i < valueEnd_ && !valueHasAt_ && (isWordChar(last()) || last() == ')') && i + 1 < n_) {
        const char32_t next = u_[i + 1];
        if (isAsciiAlnum(next) || next == '%' || next >= 0x80) {
            push(' ', i, i + 1);
            return i + 1;
        }
    }
    push('+', i, i + 1);
    return i + 1;
}

std::int32_t ViewWriter::entity(std::int32_t i) {
    std::int32_t j = i + 1;
    if (j < n_ && u_[j] == '#') {
        ++j;
        const bool hexMode = j < n_ && (u_[j] == 'x' || u_[j] == 'X');
        if (hexMode) {
            ++j;
        }
        char32_t value = 0;
        int count = 0;
        while (j < n_ && count < 8) {
            const int d = hexMode ? hexValue(u_[j], false) : (isAsciiDigit(u_[j]) ? int(u_[j] - '0') : -1);
            if (d < 0) {
                break;
            }
            value = value * (hexMode ? 16 : 10) + char32_t(d);
            ++count;
            ++j;
        }
        if (count > 0 && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
            if (j < n_ && u_[j] == ';') {
                ++j;
            }
            addFolded(value, i, j);
            return j;
        }
    } else {
        QByteArray name;
        while (j < n_ && name.size() < 32 && isAsciiAlnum(u_[j])) {
            name.append(char(u_[j]));
            ++j;
        }
        if (!name.isEmpty() && j < n_ && u_[j] == ';') {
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
std::int32_t ViewWriter::jsonEscape(std::int32_t i) {
    const auto unitAt = [&](std::int32_t j) -> int {
        if (j + 5 >= n_ || u_[j] != '\\' || u_[j + 1] != 'u') {
            return -1;
        }
        int value = 0;
        for (int k = 2; k < 6; ++k) {
            const int d = hexValue(u_[j + k], false);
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

} // namespace solvane::masking
