/*
 * Builds test text from typed tokens. A seeded Rng supplies every random choice, the add helpers
 * append significant characters one per token plus separator and fixed pieces, and joined
 * concatenates them. The encoders rewrite a token list as JSON escapes, HTML references,
 * quoted-printable or URL encoding while keeping each token's type, so a caller can still tell
 * which output pieces came from significant characters. Arabic shaping edits tokens in place, the
 * Luhn and IBAN helpers check or make checksums, and visible turns text into a printable form for
 * test messages.
 */
#include "corpus_text.h"

#include <QByteArray>

#include <map>

namespace corpus_text {

// Each call advances the state by a fixed odd increment and scrambles the result with xor-shifts
// and multiplies, so one seed always yields the same sequence.
std::uint64_t Rng::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A count of one or less, including zero and negatives, returns 0 without drawing. Otherwise the
// draw is reduced modulo n into 0..n-1.
int Rng::below(int n) {
    return n <= 1 ? 0 : int(next() % std::uint64_t(n));
}

// Each character is an independent draw, so leading zeros can occur.
QString Rng::digits(int n) {
    QString out;
    for (int i = 0; i < n; ++i) {
        out.append(QChar(char16_t(u'0' + below(10))));
    }
    return out;
}

// Only a leading zero is redrawn, as 1 to 9, so the string keeps n digits with no leading zero; an
// empty string stays empty.
QString Rng::digitsNoLeadingZero(int n) {
    QString out = digits(n);
    if (!out.isEmpty() && out.at(0) == QLatin1Char('0')) {
        out[0] = QChar(char16_t(u'1' + below(9)));
    }
    return out;
}

// Derives one value from two by seeding a generator with a mixed with a multiple of b, discarding
// the first output and returning the second.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    Rng r(a ^ (b * 0xD1B54A32D192ED03ull));
    r.next();
    return r.next();
}

namespace {

// The code points of a text (surrogate pairs joined).
std::vector<char32_t> codePoints(const QString& s) {
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A lone or reversed surrogate is kept as its own unit rather than dropped.
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Writes lowercase digits, zero-padded on the left to at least width; a width of 1 adds no
// padding.
QString hex(unsigned v, int width, bool upper) {
    QString h = QString::number(v, 16).rightJustified(width, QLatin1Char('0'));
    return upper ? h.toUpper() : h;
}

QByteArray utf8(char32_t c) {
    return fromCodePoint(c).toUtf8();
}

} // namespace

// Each code point becomes its own Sig token, so later steps can encode or shape it alone. A
// surrogate pair stays inside one token.
void addSig(Toks& t, const QString& s) {
    for (char32_t c : codePoints(s)) {
        t.push_back(Tok{fromCodePoint(c), TokType::Sig});
    }
}

// Sep and Fix text stays whole as a single token, however long it is.
void addSep(Toks& t, const QString& s) {
    t.push_back(Tok{s, TokType::Sep});
}

void addFix(Toks& t, const QString& s) {
    t.push_back(Tok{s, TokType::Fix});
}

// Tokens are concatenated with nothing between them, so any spacing must live in the tokens.
QString joined(const Toks& t) {
    QString out;
    for (const Tok& k : t) {
        out += k.s;
    }
    return out;
}

Toks encodeJson(Rng& rng, const Toks& t) {
    const bool upper = rng.chance(40);
    const auto esc = [&](char32_t c) {
        QString out;
        for (QChar unit : fromCodePoint(c)) {
            out += QStringLiteral("\\u") + hex(unit.unicode(), 4, upper);
        }
        return out;
    };
    // Pure ASCII always gets the symbol escapes, so any plus, apostrophe or at sign is escaped.
    // Values with non-ASCII text get them only on some draws.
    bool nonAscii = false;
    for (const Tok& k : t) {
        for (QChar c : k.s) {
            nonAscii = nonAscii || c.unicode() >= 0x80;
        }
    }
    // Serializers escape what is not ASCII; some (for HTML safety) also "+", "'" and "@".
    const bool symbols = !nonAscii || rng.chance(50);
    int escapes = 0;
    Toks out;
    for (const Tok& k : t) {
        QString s;
        for (char32_t c : codePoints(k.s)) {
            if (c >= 0x80 || (symbols && (c == '+' || c == '@' || c == '\''))) {
                s += esc(c);
                ++escapes;
            } else {
                s += fromCodePoint(c);
            }
        }
        out.push_back(Tok{s, k.type});
    }
    // Once any escape has been made the value is returned; the fallbacks below run only when
    // nothing was escaped.
    if (escapes > 0) {
        return out;
    }
    // Nothing a serializer escapes: the value as an Arabic interface stores it, with
    // no-break spaces between groups or Arabic-Indic digits, escaped.
    bool seps = false;
    // Every non-empty separator becomes an escaped no-break space.
    for (Tok& k : out) {
        if (k.type == TokType::Sep && !k.s.isEmpty()) {
            k.s = esc(0x00A0);
            seps = true;
        }
    }
    if (seps) {
        return out;
    }
    for (Tok& k : out) {
        if (k.type == TokType::Sig && k.s.size() == 1) {
            const char16_t u = k.s.at(0).unicode();
            k.s = (u >= '0' && u <= '9') ? esc(0x0660 + (u - '0')) : esc(u);
        }
    }
    return out;
}

Toks encodeHtml(Rng& rng, const Toks& t) {
    static const std::map<char32_t, QString> named = {
        {0x40, "&commat;"},    {0x2B, "&plus;"},    {0xA0, "&nbsp;"},    {0x27, "&apos;"},
        {0x2019, "&rsquo;"},   {0x2018, "&lsquo;"}, {0xE9, "&eacute;"},  {0xE8, "&egrave;"},
        {0xEB, "&euml;"},      {0xFC, "&uuml;"},    {0xF6, "&ouml;"},    {0xE7, "&ccedil;"},
        {0xF1, "&ntilde;"},    {0xE1, "&aacute;"},  {0xFA, "&uacute;"},  {0xE4, "&auml;"},
        {0xC9, "&Eacute;"},    {0xAD, "&shy;"},     {0x2013, "&ndash;"}, {0x2014, "&mdash;"},
        {0x2010, "&hyphen;"},  {0x200E, "&lrm;"},   {0x200F, "&rlm;"},   {0x2009, "&thinsp;"},
        {0x200C, "&zwnj;"},    {0x200D, "&zwj;"},   {0x2212, "&minus;"}, {0x2007, "&numsp;"},
        {0x2060, "&NoBreak;"}, {0xF8, "&oslash;"},  {0xED, "&iacute;"},  {0xF3, "&oacute;"},
        {0xEF, "&iuml;"},      {0xEA, "&ecirc;"},   {0xE0, "&agrave;"},
    };
    const bool upper = rng.chance(50);
    // Picks decimal or hexadecimal, and also the named form when the map has one. Hex has no
    // padding, so an at sign reads &#64; or &#x40;.
    const auto ref = [&](char32_t c) {
        const auto it = named.find(c);
        const int form = rng.below(it == named.end() ? 2 : 3);
        if (form == 2) {
            return it->second;
        }
        if (form == 1) {
            return QStringLiteral("&#x") + hex(unsigned(c), 1, upper) + QLatin1Char(';');
        }
        return QStringLiteral("&#") + QString::number(unsigned(c)) + QLatin1Char(';');
    };
    // Pages that hide addresses from harvesters write every character as a reference.
    const bool all = rng.chance(15);
    const bool nbsp = rng.chance(60);
    int refs = 0;
    Toks out;
    for (const Tok& k : t) {
        QString s;
        for (char32_t c : codePoints(k.s)) {
            // At, plus, apostrophe and non-ASCII characters always become references. A plain
            // space inside a separator may become a no-break space reference.
            const bool special = c == '@' || c == '+' || c == '\'' || c >= 0x80;
            if (all || special) {
                s += ref(c);
                ++refs;
            } else if (c == ' ' && k.type == TokType::Sep && nbsp) {
                s += rng.chance(70) ? QStringLiteral("&nbsp;") : QStringLiteral("&#160;");
                ++refs;
            } else {
                s += fromCodePoint(c);
            }
        }
        out.push_back(Tok{s, k.type});
    }
    if (refs > 0) {
        return out;
    }
    // If no reference was made, non-empty separators become &nbsp;. If there are no such
    // separators, every character of the original tokens is written as a reference.
    for (Tok& k : out) {
        if (k.type == TokType::Sep && !k.s.isEmpty()) {
            k.s = QStringLiteral("&nbsp;");
            ++refs;
        }
    }
    if (refs > 0) {
        return out;
    }
    Toks every;
    for (const Tok& k : t) {
        QString s;
        for (char32_t c : codePoints(k.s)) {
            s += ref(c);
        }
        every.push_back(Tok{s, k.type});
    }
    return every;
}

// Code points above 0x7E, the equals sign and, on some draws, the at sign are written as =XX per
// UTF-8 byte in uppercase, so é gives =C3=A9.
Toks encodeQuotedPrintable(Rng& rng, const Toks& t) {
    const bool at = rng.chance(30);
    int encoded = 0;
    Toks out;
    for (const Tok& k : t) {
        QString s;
        for (char32_t c : codePoints(k.s)) {
            if (c > 0x7E || c == '=' || (at && c == '@')) {
                for (char b : utf8(c)) {
                    s += QLatin1Char('=') + hex(unsigned(static_cast<unsigned char>(b)), 2, true);
                }
                ++encoded;
            } else {
                s += fromCodePoint(c);
            }
        }
        out.push_back(Tok{s, k.type});
    }
    // A soft line break where the 76-column limit fell, anywhere in the value.
    if (encoded == 0 || rng.chance(70)) {
        const size_t gap = 1 + size_t(rng.below(int(out.size()) - 1));
        out.insert(out.begin() + std::ptrdiff_t(gap),
                   Tok{rng.chance(50) ? QStringLiteral("=\n") : QStringLiteral("=\r\n"), TokType::Sep});
    }
    return out;
}

// Letters, digits and - . _ ~ stay as they are. In form mode a space becomes +, and everything
// else is percent-encoded per UTF-8 byte, so a space outside form mode gives %20 and @ gives %40.
Toks encodeUrl(const Toks& t, bool form) {
    Toks out;
    for (const Tok& k : t) {
        QString s;
        for (char32_t c : codePoints(k.s)) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
            if (unreserved) {
                s += fromCodePoint(c);
            } else if (c == ' ' && form) {
                s += QLatin1Char('+');
            } else {
                for (char b : utf8(c)) {
                    s += QLatin1Char('%') + hex(unsigned(static_cast<unsigned char>(b)), 2, true);
                }
            }
        }
        out.push_back(Tok{s, k.type});
    }
    return out;
}

namespace {

// The contextual forms sit at fixed offsets from isolated, and arabicPresentationForms adds those
// offsets.
struct Shape {
    char16_t isolated;
    bool dual; // joins to the letter after it
};

const std::map<char16_t, Shape>& shapes() {
    static const std::map<char16_t, Shape> table = {
        {0x0622, {0xFE81, false}}, {0x0623, {0xFE83, false}}, {0x0624, {0xFE85, false}},
        {0x0625, {0xFE87, false}}, {0x0626, {0xFE89, true}},  {0x0627, {0xFE8D, false}},
        {0x0628, {0xFE8F, true}},  {0x0629, {0xFE93, false}}, {0x062A, {0xFE95, true}},
        {0x062B, {0xFE99, true}},  {0x062C, {0xFE9D, true}},  {0x062D, {0xFEA1, true}},
        {0x062E, {0xFEA5, true}},  {0x062F, {0xFEA9, false}}, {0x0630, {0xFEAB, false}},
        {0x0631, {0xFEAD, false}}, {0x0632, {0xFEAF, false}}, {0x0633, {0xFEB1, true}},
        {0x0634, {0xFEB5, true}},  {0x0635, {0xFEB9, true}},  {0x0636, {0xFEBD, true}},
        {0x0637, {0xFEC1, true}},  {0x0638, {0xFEC5, true}},  {0x0639, {0xFEC9, true}},
        {0x063A, {0xFECD, true}},  {0x0641, {0xFED1, true}},  {0x0642, {0xFED5, true}},
        {0x0643, {0xFED9, true}},  {0x0644, {0xFEDD, true}},  {0x0645, {0xFEE1, true}},
        {0x0646, {0xFEE5, true}},  {0x0647, {0xFEE9, true}},  {0x0648, {0xFEED, false}},
        {0x0649, {0xFEEF, false}}, {0x064A, {0xFEF1, true}},  {0x06CC, {0xFBFC, true}},
        {0x06A9, {0xFB8E, true}},
    };
    return table;
}

} // namespace

// Replaces each single-unit token holding a listed letter with its contextual form: +1 when the
// previous letter joins forward, +2 when this letter joins to the next, and +3 for both. Marks
// found by isHaraka and U+0640 are looked through when finding neighbours. Any other token,
// including one longer than one unit, breaks the join.
void arabicPresentationForms(Toks& t) {
    const auto& table = shapes();
    const auto letterAt = [&](size_t i) -> const Shape* {
        if (t[i].s.size() != 1) {
            return nullptr;
        }
        const auto it = table.find(t[i].s.at(0).unicode());
        return it == table.end() ? nullptr : &it->second;
    };
    const auto transparent = [&](size_t i) {
        return t[i].s.size() == 1 && (isHaraka(t[i].s.at(0).unicode()) || t[i].s.at(0).unicode() == 0x0640);
    };
    // Forms are gathered first and written afterwards because letterAt reads neighbouring text.
    // Shaping in place would make a later letter see a shaped neighbour, which is absent from the
    // table, and so lose its join.
    std::vector<QString> shaped(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        const Shape* shape = letterAt(i);
        if (shape == nullptr) {
            continue;
        }
        size_t p = i;
        while (p > 0 && transparent(p - 1)) {
            --p;
        }
        const Shape* prev = p > 0 ? letterAt(p - 1) : nullptr;
        size_t n = i + 1;
        while (n < t.size() && transparent(n)) {
            ++n;
        }
        const Shape* next = n < t.size() ? letterAt(n) : nullptr;
        const bool fromPrev = prev != nullptr && prev->dual;
        const bool toNext = shape->dual && next != nullptr;
        char16_t form = shape->isolated;
        if (fromPrev && toNext) {
            form += 3;
        } else if (fromPrev) {
            form += 1;
        } else if (toNext) {
            form += 2;
        }
        shaped[i] = QString(QChar(form));
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (!shaped[i].isEmpty()) {
            t[i].s = shaped[i];
        }
    }
}

// Doubles every second digit from the right, subtracting 9 when the double exceeds 9. For 18 the
// sum is 8 + 2 = 10, which passes. The string is read as ASCII digits only.
bool luhnOk(const QString& digits) {
    int sum = 0;
    bool twice = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int v = digits.at(i).unicode() - '0';
        if (twice) {
            v *= 2;
            if (v > 9) {
                v -= 9;
            }
        }
        sum += v;
        twice = !twice;
    }
    return sum % 10 == 0;
}

namespace {

// Folds the text into a remainder modulo 97 one character at a time. A digit adds one decimal
// place and an uppercase letter adds the two-digit value 10 to 35, so input is read as digits and
// capitals.
int mod97(const QString& s) {
    int r = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            r = (r * 10 + (u - '0')) % 97;
        } else {
            r = (r * 100 + (u - 'A' + 10)) % 97;
        }
    }
    return r;
}

} // namespace

// Moves the first four characters to the end and requires remainder 1. Anything shorter than 15
// characters fails before the check.
bool ibanChecksumOk(const QString& compact) {
    return compact.size() >= 15 && mod97(compact.mid(4) + compact.left(4)) == 1;
}

// Takes the remainder with 00 in the check position and subtracts it from 98, zero-padded to two
// digits, so a remainder of 95 gives check 03.
QString ibanWithCheck(const QString& country, const QString& bban) {
    const int check = 98 - mod97(bban + country + QStringLiteral("00"));
    return country + QString::number(check).rightJustified(2, QLatin1Char('0')) + bban;
}

// These are the marks that arabicPresentationForms looks through as transparent.
bool isHaraka(char16_t u) {
    return (u >= 0x064B && u <= 0x0652) || u == 0x0670;
}

QString visible(const QString& s, qsizetype limit) {
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const QChar::Category cat = c.category();
        if (u == '\n') {
            out += QStringLiteral("\\n");
        } else if (u == '\r') {
            out += QStringLiteral("\\r");
        } else if (u == '\t') {
            out += QStringLiteral("\\t");
        } else if (cat == QChar::Other_Format || cat == QChar::Other_Control ||
                   (cat == QChar::Separator_Space && u != ' ') || cat == QChar::Mark_NonSpacing) {
            out +=
                QStringLiteral("\\u") + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        } else {
            out += c;
        }
        if (limit >= 0 && out.size() > limit) {
            return out + QStringLiteral("...");
        }
    }
    return out;
}

} // namespace corpus_text
