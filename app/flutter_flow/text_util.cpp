/*
 * Provides three kinds of text helper: translating ECMAScript regular-expression syntax into the
 * PCRE form QRegularExpression compiles, wrapping Latin runs inside right-to-left text in Unicode
 * isolates, and trimming or testing white space. Translator walks the pattern with one cursor,
 * rewriting escapes, character classes, '.', '^' and '$' and copying everything else. Any
 * construct it cannot translate makes run return false, which ecmaToPcre turns into an empty text
 * and ecma into a pattern that fails to compile. isolateLatinRuns splits the text into code points
 * with their UTF-16 positions, finds runs by bidirectional class and copies the text between them
 * unchanged.
 */
#include "flutter_flow/text_util.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace solvane {

namespace {

// ECMAScript's white space and line terminators, as PCRE class members.
const QString kWsMembers = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
    "\\x{FEFF}");
// Everything else, for \S inside a class (PCRE cannot negate a member inside a class).
const QString kNonWsMembers = QStringLiteral(
    "\\x{0}-\\x{08}\\x{0E}-\\x{1F}\\x{21}-\\x{9F}\\x{A1}-\\x{167F}\\x{1681}-\\x{1FFF}\\x{200B}-\\x{2027}"
    "\\x{202A}-\\x{202E}\\x{2030}-\\x{205E}\\x{2060}-\\x{2FFF}\\x{3001}-\\x{FEFE}\\x{FF00}-\\x{10FFFF}");
// Used for '.', '^' and '$', which in ECMAScript treat only these four characters as line ends.
const QString kLineTerminators = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

// Lower-case hex without padding: 0x41 gives "\x{41}", 0x0A gives "\x{a}".
QString hexEscape(char32_t c) {
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(c), 0, 16);
}

// Emits one literal character so PCRE reads it as itself.
QString literal(QChar c) {
    const char16_t u = c.unicode();
    // ASCII punctuation gets a backslash, e.g. '.' becomes "\.". ASCII letters, digits, space and
    // underscore stay bare, because a backslash would give letters and digits special meanings in
    // PCRE. Anything non-ASCII is emitted as itself.
    if (u < 0x80 && !c.isLetterOrNumber() && u != ' ' && u != '_') {
        return QStringLiteral("\\") + c;
    }
    return QString(c);
}

// Maps a \p{...} body to PCRE's name. Long category names and aliases become short ones
// ("gc=Letter" and "Letter" give "L"), and unknown category names pass through unchanged ("Lu"
// stays "Lu"). Script and Script_Extensions values pass as they are ("sc=Greek" gives "Greek"),
// and any other key sets ok to false.
QString propertyName(const QString& body, bool& ok) {
    static const QHash<QString, QString> kCategories = {
        {QStringLiteral("Letter"), QStringLiteral("L")},
        {QStringLiteral("Cased_Letter"), QStringLiteral("L&")},
        {QStringLiteral("LC"), QStringLiteral("L&")},
        {QStringLiteral("Uppercase_Letter"), QStringLiteral("Lu")},
        {QStringLiteral("Lowercase_Letter"), QStringLiteral("Ll")},
        {QStringLiteral("Titlecase_Letter"), QStringLiteral("Lt")},
        {QStringLiteral("Modifier_Letter"), QStringLiteral("Lm")},
        {QStringLiteral("Other_Letter"), QStringLiteral("Lo")},
        {QStringLiteral("Mark"), QStringLiteral("M")},
        {QStringLiteral("Combining_Mark"), QStringLiteral("M")},
        {QStringLiteral("Nonspacing_Mark"), QStringLiteral("Mn")},
        {QStringLiteral("Spacing_Mark"), QStringLiteral("Mc")},
        {QStringLiteral("Enclosing_Mark"), QStringLiteral("Me")},
        {QStringLiteral("Number"), QStringLiteral("N")},
        {QStringLiteral("Decimal_Number"), QStringLiteral("Nd")},
        {QStringLiteral("digit"), QStringLiteral("Nd")},
        {QStringLiteral("Letter_Number"), QStringLiteral("Nl")},
        {QStringLiteral("Other_Number"), QStringLiteral("No")},
        {QStringLiteral("Punctuation"), QStringLiteral("P")},
        {QStringLiteral("punct"), QStringLiteral("P")},
        {QStringLiteral("Connector_Punctuation"), QStringLiteral("Pc")},
        {QStringLiteral("Dash_Punctuation"), QStringLiteral("Pd")},
        {QStringLiteral("Open_Punctuation"), QStringLiteral("Ps")},
        {QStringLiteral("Close_Punctuation"), QStringLiteral("Pe")},
        {QStringLiteral("Initial_Punctuation"), QStringLiteral("Pi")},
        {QStringLiteral("Final_Punctuation"), QStringLiteral("Pf")},
        {QStringLiteral("Other_Punctuation"), QStringLiteral("Po")},
        {QStringLiteral("Symbol"), QStringLiteral("S")},
        {QStringLiteral("Math_Symbol"), QStringLiteral("Sm")},
        {QStringLiteral("Currency_Symbol"), QStringLiteral("Sc")},
        {QStringLiteral("Modifier_Symbol"), QStringLiteral("Sk")},
        {QStringLiteral("Other_Symbol"), QStringLiteral("So")},
        {QStringLiteral("Separator"), QStringLiteral("Z")},
        {QStringLiteral("Space_Separator"), QStringLiteral("Zs")},
        {QStringLiteral("Line_Separator"), QStringLiteral("Zl")},
        {QStringLiteral("Paragraph_Separator"), QStringLiteral("Zp")},
        {QStringLiteral("Other"), QStringLiteral("C")},
        {QStringLiteral("Control"), QStringLiteral("Cc")},
        {QStringLiteral("cntrl"), QStringLiteral("Cc")},
        {QStringLiteral("Format"), QStringLiteral("Cf")},
        {QStringLiteral("Surrogate"), QStringLiteral("Cs")},
        {QStringLiteral("Private_Use"), QStringLiteral("Co")},
        {QStringLiteral("Unassigned"), QStringLiteral("Cn")},
    };
    ok = true;
    const qsizetype eq = body.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        const QString key = body.left(eq);
        const QString value = body.mid(eq + 1);
        if (key == QLatin1String("General_Category") || key == QLatin1String("gc")) {
            return kCategories.value(value, value);
        }
        if (key == QLatin1String("Script") || key == QLatin1String("sc") ||
            key == QLatin1String("Script_Extensions") || key == QLatin1String("scx")) {
            return value;
        }
        ok = false;
        return {};
    }
    return kCategories.value(body, body);
}

bool isHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Holds a reference to the pattern, so the pattern must outlive the translator; each handler
// leaves i_ just past what it consumed.
class Translator {
public:
    Translator(const QString& pattern, EcmaOptions opts)
        : p_(pattern)
        , opts_(opts) {}

    // Everything other than a backslash, '[', '.', '^' or '$' is copied unchanged, including
    // groups, quantifiers, alternation and plain characters.
    bool run(QString& out) {
        while (i_ < p_.size()) {
            const QChar c = p_[i_];
            if (c == QLatin1Char('\\')) {
                ++i_;
                if (!escape(out, false)) {
                    return false;
                }
            } else if (c == QLatin1Char('[')) {
                ++i_;
                if (!charClass(out)) {
                    return false;
                }
            } else if (c == QLatin1Char('.')) {
                ++i_;
                // '.' becomes a class that excludes only the four line terminators, so \r and
                // U+2028 stop it as well as \n.
                out += QStringLiteral("[^") + kLineTerminators + QLatin1Char(']');
            } else if (c == QLatin1Char('$')) {
                ++i_;
                // Without multiline, \z is used rather than PCRE's '$', which would also match
                // before a final newline. With multiline, a lookahead accepts a following
                // terminator or the end.
                out += opts_.multiline ? QStringLiteral("(?=[") + kLineTerminators + QStringLiteral("]|\\z)")
                                       : QStringLiteral("\\z");
            } else if (c == QLatin1Char('^')) {
                ++i_;
                // A negative lookbehind of a non-terminator holds at the start or right after any
                // terminator.
                out += opts_.multiline ? QStringLiteral("(?<![^") + kLineTerminators + QStringLiteral("])")
                                       : QStringLiteral("\\A");
            } else {
                out += c;
                ++i_;
            }
        }
        return true;
    }

private:
    // Reads up to `count` hex digits at the cursor; returns -1 when fewer are there.
    long readHex(int count) {
        // Needs exactly count hex digits; on failure the cursor does not move, so callers can fall
        // back to a literal letter.
        if (i_ + count > p_.size()) {
            return -1;
        }
        long value = 0;
        for (int k = 0; k < count; ++k) {
            const QChar h = p_[i_ + k];
            if (!isHex(h)) {
                return -1;
            }
            value = value * 16 + QString(h).toInt(nullptr, 16);
        }
        i_ += count;
        return value;
    }

    // A \u escape: \uXXXX (pairs of surrogates joined) or, in unicode mode, \u{X...}.
    bool unicodeEscape(QString& out) {
        if (opts_.unicode && i_ < p_.size() && p_[i_] == QLatin1Char('{')) {
            const qsizetype close = p_.indexOf(QLatin1Char('}'), i_);
            if (close < 0) {
                return false;
            }
            bool ok = false;
            const uint cp = p_.mid(i_ + 1, close - i_ - 1).toUInt(&ok, 16);
            if (!ok || cp > 0x10FFFF) {
                return false;
            }
            i_ = close + 1;
            out += hexEscape(cp);
            return true;
        }
        const qsizetype start = i_;
        const long unit = readHex(4);
        if (unit < 0) {
            if (opts_.unicode) {
                return false;
            }
            i_ = start;
            out += QLatin1Char('u');
            return true;
        }
        if (QChar::isHighSurrogate(static_cast<char32_t>(unit)) && i_ + 1 < p_.size() &&
            p_[i_] == QLatin1Char('\\') && p_[i_ + 1] == QLatin1Char('u')) {
            const qsizetype save = i_;
            i_ += 2;
            const long low = readHex(4);
            if (low >= 0 && QChar::isLowSurrogate(static_cast<char32_t>(low))) {
                out += hexEscape(
                    QChar::surrogateToUcs4(static_cast<char16_t>(unit), static_cast<char16_t>(low)));
                return true;
            }
            i_ = save;
        }
        out += hexEscape(static_cast<char32_t>(unit));
        return true;
    }

    // Translates the escape whose backslash was just consumed.
    bool escape(QString& out, bool inClass) {
        if (i_ >= p_.size()) {
            return false;
        }
        const QChar c = p_[i_++];
        const char16_t u = c.unicode();
        switch (u) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 'n':
        case 'r':
        case 't':
        case 'f':
            // These escapes are passed to PCRE as written.
            out += QLatin1Char('\\') + c;
            return true;
        case 'b':
            // Inside a class \b is backspace, U+0008.
            out += inClass ? QStringLiteral("\\x{08}") : QStringLiteral("\\b");
            return true;
        case 'B':
            if (inClass) {
                // Inside a class \B is emitted as the letter B.
                out += QLatin1Char('B');
            } else {
                out += QStringLiteral("\\B");
            }
            return true;
        case 'v':
            // PCRE reads \v as any vertical white space, ECMAScript as U+000B alone.
            out += QStringLiteral("\\x{0B}");
            return true;
        case 's':
            // Inside a class the members are spliced into the open class; outside they are wrapped
            // in their own brackets.
            out += inClass ? kWsMembers : QStringLiteral("[") + kWsMembers + QLatin1Char(']');
            return true;
        case 'S':
            out += inClass ? kNonWsMembers : QStringLiteral("[^") + kWsMembers + QLatin1Char(']');
            return true;
        case '0':
            // \0 alone is NUL; \0 followed by a digit fails.
            if (i_ < p_.size() && p_[i_].isDigit()) {
                // Legacy octal escape; not part of the patterns this program uses.
                return false;
            }
            out += QStringLiteral("\\x{0}");
            return true;
        case 'c':
            if (i_ < p_.size() && p_[i_].isLetter() && p_[i_].unicode() < 0x80) {
                // Control letter: the code modulo 32, so \cJ (0x4A) gives "\x{a}", and so does \cj
                // (0x6A).
                out += hexEscape(p_[i_].unicode() % 32);
                ++i_;
            } else {
                // Without a following ASCII letter, the output is an escaped backslash followed by
                // a c, matching those two characters literally.
                out += QStringLiteral("\\\\c");
            }
            return true;
        case 'x': {
            const qsizetype start = i_;
            const long value = readHex(2);
            // "\xZ" is the letter x outside unicode mode; inside unicode mode it fails.
            if (value < 0) {
                if (opts_.unicode) {
                    return false;
                }
                i_ = start;
                out += QLatin1Char('x');
            } else {
                out += hexEscape(static_cast<char32_t>(value));
            }
            return true;
        }
        case 'u':
            return unicodeEscape(out);
        case 'k':
            // \k<name> is copied as a named backreference; \k without '<', or inside a class, is
            // the letter k.
            if (!inClass && i_ < p_.size() && p_[i_] == QLatin1Char('<')) {
                const qsizetype close = p_.indexOf(QLatin1Char('>'), i_);
                if (close < 0) {
                    return false;
                }
                out += QStringLiteral("\\k") + p_.mid(i_, close - i_ + 1);
                i_ = close + 1;
            } else {
                out += QLatin1Char('k');
            }
            return true;
        case 'p':
        case 'P':
            // \p and \P are properties only in unicode mode, where a missing brace or an unknown
            // key fails; otherwise they are the letters p and P.
            if (opts_.unicode) {
                if (i_ >= p_.size() || p_[i_] != QLatin1Char('{')) {
                    return false;
                }
                const qsizetype close = p_.indexOf(QLatin1Char('}'), i_);
                if (close < 0) {
                    return false;
                }
                const QString body = p_.mid(i_ + 1, close - i_ - 1);
                i_ = close + 1;
                bool ok = false;
                const QString name = propertyName(body, ok);
                if (!ok) {
                    return false;
                }
                out += QLatin1Char('\\') + c + QLatin1Char('{') + name + QLatin1Char('}');
            } else {
                out += c;
            }
            return true;
        default:
            break;
        }
        // Backreferences keep all following ASCII digits: "\12" stays "\12". Inside a class, \1
        // falls through and is read as the digit itself.
        if (u >= '1' && u <= '9' && !inClass) {
            out += QLatin1Char('\\') + c;
            while (i_ < p_.size() && p_[i_].isDigit() && p_[i_].unicode() < 0x80) {
                out += p_[i_++];
            }
            return true;
        }
        if (u < 0x80 && c.isLetterOrNumber()) {
            // An identity escape: ECMAScript reads \a, \e, \h, \Q ... as the letter itself, PCRE
            // would give them other meanings.
            out += c;
            return true;
        }
        // Anything else is the character itself: "\." gives "\.", "\é" gives "é".
        out += literal(c);
        return true;
    }

    // Handles the class after its opening '['; returns false when the pattern ends before the
    // closing ']'.
    bool charClass(QString& out) {
        bool negated = false;
        if (i_ < p_.size() && p_[i_] == QLatin1Char('^')) {
            negated = true;
            ++i_;
        }
        if (i_ < p_.size() && p_[i_] == QLatin1Char(']')) {
            ++i_;
            // [] never matches; [^] matches any character.
            out += negated ? QStringLiteral("[\\s\\S]") : QStringLiteral("(?!)");
            return true;
        }
        out += negated ? QStringLiteral("[^") : QStringLiteral("[");
        while (i_ < p_.size()) {
            const QChar c = p_[i_];
            if (c == QLatin1Char(']')) {
                ++i_;
                out += QLatin1Char(']');
                return true;
            }
            ++i_;
            if (c == QLatin1Char('\\')) {
                if (!escape(out, true)) {
                    return false;
                }
            } else if (c == QLatin1Char('[')) {
                // A '[' inside a class is escaped so PCRE never reads "[:" as the start of a POSIX
                // class.
                out += QStringLiteral("\\[");
            } else {
                // Ranges such as a-z and other members are copied as written.
                out += c;
            }
        }
        return false;
    }

    const QString& p_;
    EcmaOptions opts_;
    qsizetype i_ = 0;
};

} // namespace

// Same members as kWsMembers; U+2000 to U+200A is the one range.
bool isEcmaWhiteSpace(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// ---- Left-to-right runs in right-to-left text -----------------------------------------------

namespace {

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

struct CodePoint {
    char32_t c;
    qsizetype pos;
    qsizetype len;
};

// Pairs surrogates into one code point; an unpaired surrogate is kept as its own one-unit point.
// pos and len index the UTF-16 text, so runs can be cut out of it directly.
std::vector<CodePoint> codePoints(const QString& text) {
    std::vector<CodePoint> points;
    points.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            points.push_back({QChar::surrogateToUcs4(unit, text[i + 1]), i, 2});
            i += 2;
        } else {
            points.push_back({unit.unicode(), i, 1});
            ++i;
        }
    }
    return points;
}

bool strongLeft(char32_t c) {
    return QChar::direction(c) == QChar::DirL;
}

// Where a left-to-right run may begin: a Latin letter or a European digit.
bool opensRun(char32_t c) {
    return strongLeft(c) || QChar::direction(c) == QChar::DirEN;
}

// A sign that belongs to the run right after it: "@acme.com", "$12.50", "#3", "+971".
bool leadsRun(char32_t c) {
    return c == U'@' || QChar::direction(c) == QChar::DirET || QChar::direction(c) == QChar::DirES;
}

// What a run carries inside it: letters, digits, marks on them, the separators of numbers,
// addresses and names, and attached symbols such as the trade-mark sign.
bool insideRun(char32_t c) {
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirEN:
    case QChar::DirET:
    case QChar::DirES:
    case QChar::DirCS:
    case QChar::DirNSM:
        // No-break space has a separator's direction class but still ends a run.
        return c != U'\u00A0';
    default:
        // Among neutral characters, only these name and address characters and the Symbol_Other
        // category stay in a run.
        return c == U'@' || c == U'_' || c == U'~' || c == U'&' || c == U'\'' ||
               QChar::category(c) == QChar::Symbol_Other;
    }
}

// What a run may end with: the separators of "a.b" or "1,000" belong to it only between two of
// its characters, so "acme.com." ends before its full stop.
bool endsRun(char32_t c) {
    const QChar::Direction d = QChar::direction(c);
    return d == QChar::DirL || d == QChar::DirEN || d == QChar::DirNSM || c == U'%' ||
           QChar::category(c) == QChar::Symbol_Other;
}

// LRI, RLI and FSI, the three isolate openers; each is closed by PDI.
bool opensIsolate(char32_t c) {
    return c == 0x2066 || c == 0x2067 || c == 0x2068;
}

} // namespace

// An empty run is returned as it is rather than as an empty isolate pair.
QString isolateLeftToRight(const QString& run) {
    if (run.isEmpty()) {
        return run;
    }
    return QChar(kLeftToRightIsolate) + run + QChar(kPopDirectionalIsolate);
}

QString isolateLatinRuns(const QString& text) {
    const std::vector<CodePoint> points = codePoints(text);
    // Text with no right-to-left letter is returned unchanged; Latin runs need no isolation there.
    const bool rightToLeft = std::any_of(points.begin(), points.end(), [](const CodePoint& p) {
        const QChar::Direction d = QChar::direction(p.c);
        return d == QChar::DirR || d == QChar::DirAL;
    });
    if (!rightToLeft) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    const size_t n = points.size();
    qsizetype copied = 0; // text before this position is in `out`
    int depth = 0;        // inside an isolate the text already has
    for (size_t i = 0; i < n;) {
        const char32_t c = points[i].c;
        // Runs inside isolates the text already has are left alone; depth counts nesting, and a
        // stray PDI cannot take it below zero.
        if (opensIsolate(c)) {
            ++depth;
            ++i;
            continue;
        }
        if (c == kPopDirectionalIsolate) {
            depth = std::max(0, depth - 1);
            ++i;
            continue;
        }
        // A run starts at a Latin letter or European digit, or at a leading sign directly before
        // one; in right-to-left text containing "$12.50" the run starts at '$'.
        const bool starts = opensRun(c) || (leadsRun(c) && i + 1 < n && opensRun(points[i + 1].c));
        if (depth > 0 || !starts) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < n) {
            if (insideRun(points[j].c)) {
                ++j;
            } else if (points[j].c == U' ' && j + 1 < n && strongLeft(points[j + 1].c)) {
                ++j; // "Acme Corp": words of one Latin phrase stay one run
            } else {
                break;
            }
        }
        size_t end = j;
        // Trailing separators are given back, e.g. "1,000," loses its final comma; end never drops
        // below i + 1, so the run keeps its first character.
        while (end > i + 1 && !endsRun(points[end - 1].c)) {
            --end;
        }
        const qsizetype from = points[i].pos;
        const qsizetype to = points[end - 1].pos + points[end - 1].len;
        // The text between runs, and then the run itself, are copied from the original by UTF-16
        // position; for "$12.50" the output gains U+2066 before '$' and U+2069 after the final
        // '0'.
        out += QStringView(text).mid(copied, from - copied);
        out += QChar(kLeftToRightIsolate);
        out += QStringView(text).mid(from, to - from);
        out += QChar(kPopDirectionalIsolate);
        copied = to;
        // Given-back characters are scanned again, so they can still open a later run or be copied
        // later as plain text.
        i = end;
    }
    // Copies whatever follows the last run.
    out += QStringView(text).mid(copied);
    return out;
}

QString trimWs(const QString& text) {
    // QChar::isSpace plus U+FEFF, which Qt does not count as a space.
    auto isWs = [](QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWs(text[start])) {
        ++start;
    }
    while (end > start && isWs(text[end - 1])) {
        --end;
    }
    // When nothing is trimmed, text itself is returned; an all-white-space text gives an empty
    // text.
    if (start == 0 && end == text.size()) {
        return text;
    }
    return text.mid(start, end - start);
}

QString ecmaToPcre(const QString& pattern, EcmaOptions opts) {
    QString out;
    Translator translator(pattern, opts);
    if (!translator.run(out)) {
        return {};
    }
    return out;
}

QRegularExpression ecma(const QString& pattern, EcmaOptions opts) {
    QString out;
    Translator translator(pattern, opts);
    if (!translator.run(out)) {
        // An unbalanced group can never compile, so the result reports itself invalid.
        return QRegularExpression(QStringLiteral("("));
    }
    // Only ignoreCase becomes a PCRE option; multiline and unicode have already been applied by
    // the translation.
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (opts.ignoreCase) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    return QRegularExpression(out, options);
}

} // namespace solvane
