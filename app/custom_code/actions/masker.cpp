#include "custom_code/actions/masker.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "custom_code/actions/engine_database.h"
#include "custom_code/actions/request_content.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include <unicode/ustring.h>

#include <nlohmann/json.hpp>

using solvane::engine_text::wellFormed;

namespace {

// Compiled once per process on first use; the regex objects are only read afterwards.
const QRegularExpression& compiled(const QRegularExpression& re) {
    re.optimize();
    return re;
}

const QRegularExpression& reEmail() {
    static const QRegularExpression re = compiled(solvane::ecma(
        QStringLiteral(R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)*\.[A-Za-z]{2,})")));
    return re;
}
// Letters in either case: an IBAN copied in lower case is as private as in capitals. A match
// with lower-case letters must also fit its country's IBAN length (ibanHitOk).
const QRegularExpression& reIban() {
    static const QRegularExpression re = compiled(
        solvane::ecma(QStringLiteral(R"((?<![A-Za-z0-9])[A-Za-z]{2}\d{2}(?:[ ]?[A-Za-z0-9]){11,30})")));
    return re;
}
const QRegularExpression& reEid() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"((?<!\d)784[ \-]?\d{4}[ \-]?\d{7}[ \-]?\d(?!\d))")));
    return re;
}
// A UAE number as people write it: +971 / 00971 / 0 prefix, the area or mobile code, then
// seven digits in groups split by spaces or hyphens; or the code in parentheses ("(04) 123
// 4567", "+971 (50) 123 4567"); or groups split by dots in the usual 3-4 layout
// ("04.123.4567", "+971.50.123.4567"), which a dotted date never fits.
const QRegularExpression& rePhoneUae() {
    static const QRegularExpression re = compiled(solvane::ecma(QStringLiteral(
        R"((?<![\w+])(?:(?:(?:\+|00)971[ \-.]?(?:\(0\)[ \-]?)?|0)(?:5\d|[1-9])(?:(?:[ \-]?\d){7}|\.(?:\d{3}\.\d{4}|\d{7}))|(?:(?:\+|00)971[ \-]?\(0?|\(0)(?:5\d|[1-9])\)(?:[ \-]?\d){7})(?!\d))")));
    return re;
}
const QRegularExpression& rePhoneIntl() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"((?<![\w+])\+\d[\d \-()]{6,20}\d(?!\d))")));
    return re;
}
const QRegularExpression& reCard() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"((?<![\d\-])(?:\d[ \-]?){12,18}\d(?![\d\-]))")));
    return re;
}
const QRegularExpression& rePh() {
    static const QRegularExpression re = compiled(solvane::ecma(QStringLiteral(R"(^\[([A-Z_]+)_(\d+)\]$)")));
    return re;
}
const QRegularExpression& reRestore() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"(\\?\[([A-Z_]+_\d+)\\?\])")));
    return re;
}

// Text that already has a placeholder's shape (as restore would read it): sent as a placeholder
// of its own, so an answer that quotes it gets the user's text back, not a chat value.
const QRegularExpression& reLiteral() {
    return reRestore();
}

const QString kText = QStringLiteral("TEXT");

// Arabic-Indic and Extended Arabic-Indic digits as their ASCII digit; 0 for any other unit.
char16_t asciiDigit(char16_t u) {
    if (u >= '0' && u <= '9') {
        return u;
    }
    if (u >= 0x0660 && u <= 0x0669) {
        return char16_t('0' + (u - 0x0660));
    }
    if (u >= 0x06F0 && u <= 0x06F9) {
        return char16_t('0' + (u - 0x06F0));
    }
    return 0;
}

bool isNoBreakSpace(char16_t u) {
    return u == 0x00A0 || u == 0x202F;
}

// The text the number patterns read: the same length, with Arabic-Indic digits as ASCII
// digits and no-break spaces as spaces, so a value keeps its place in the original text.
QString foldedForValues(const QString& text) {
    QString out = text;
    bool changed = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (u < 0x00A0) {
            continue;
        }
        if (const char16_t d = asciiDigit(u)) {
            out[i] = QChar(d);
            changed = true;
        } else if (isNoBreakSpace(u)) {
            out[i] = QLatin1Char(' ');
            changed = true;
        }
    }
    return changed ? out : text;
}

// Registered IBAN lengths by country (ISO 13616 registry).
int ibanLengthOf(QStringView country) {
    static const QHash<QString, int> lengths = [] {
        const std::pair<const char*, int> table[] = {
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
        QHash<QString, int> map;
        for (const auto& [code, length] : table) {
            map.insert(QString::fromLatin1(code), length);
        }
        return map;
    }();
    return lengths.value(country.toString(), 0);
}

QString compactIban(const QString& text) {
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || isNoBreakSpace(u)) {
            continue;
        }
        const char16_t d = asciiDigit(u);
        t.append(d ? QChar(d) : c);
    }
    return t.toUpper();
}

// An IBAN match in capitals needs only the checksum, as always; one with lower-case letters
// must also have its country's registered length, because lower-case words and numbers
// pass a bare checksum one time in 97.
bool ibanHitOk(const QString& text) {
    if (!Masker::ibanOk(text)) {
        return false;
    }
    const bool lower = std::any_of(text.begin(), text.end(),
                                   [](QChar c) { return c.unicode() >= 'a' && c.unicode() <= 'z'; });
    if (!lower) {
        return true;
    }
    const QString t = compactIban(text);
    return ibanLengthOf(QStringView(t).left(2)) == t.size();
}

// Lower case by Unicode's full rules (final sigma included, as JavaScript's toLowerCase),
// which QString::toLower does not apply.
QString fullLower(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    UErrorCode status = U_ZERO_ERROR;
    QString out(text.size() + 16, Qt::Uninitialized);
    int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                     reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.resize(length);
        length =
            u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                         reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), "", &status);
    }
    if (U_FAILURE(status)) {
        return text.toLower();
    }
    out.resize(length);
    return out;
}

// A mask word's identity: diacritics, tatweel and no-break spaces do not make another name.
QString nameKeyText(const QString& value) {
    QString t;
    t.reserve(value.size());
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (MaskWordMatcher::isIgnorable(u)) {
            continue;
        }
        t.append(isNoBreakSpace(u) ? QLatin1Char(' ') : c);
    }
    return fullLower(t);
}

// The [A-Za-z0-9] class, checked per character where the cut-back search walks a match.
bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// A number run that failed the card test as a whole may still hold a card with a short
// number beside it ("4111 1111 1111 1111 12/27", "qty 2 4111 ..."): the card is looked for
// among its digit groups, only in the layouts cards are printed in (4-4-4-4, 4-4-4-4-3,
// 4-4-4-3, 4-6-5, 4-6-4, or one unbroken run) with one kind of separator and a first digit
// other than 0, so that runs of ordinary numbers are not cut into "cards". The longest wins.
std::optional<std::pair<qsizetype, qsizetype>> cardInside(const QString& text, qsizetype start,
                                                          qsizetype end) {
    struct Group {
        qsizetype start;
        qsizetype end;
        QChar separator; // after the group; null for the last
    };
    QList<Group> groups;
    for (qsizetype i = start; i < end;) {
        qsizetype j = i;
        while (j < end && text.at(j).unicode() >= '0' && text.at(j).unicode() <= '9') {
            ++j;
        }
        groups.append(Group{i, j, j < end ? text.at(j) : QChar()});
        i = j + 1;
    }
    const auto layoutOk = [&](qsizetype first, qsizetype last) {
        QList<qsizetype> sizes;
        qsizetype total = 0;
        for (qsizetype g = first; g <= last; ++g) {
            sizes.append(groups[g].end - groups[g].start);
            total += sizes.back();
            if (g < last && groups[g].separator != groups[first].separator) {
                return false;
            }
        }
        if (total < 13 || total > 19) {
            return false;
        }
        if (text.at(groups[first].start) == QLatin1Char('0')) {
            return false;
        }
        static const QList<QList<qsizetype>> layouts = {
            {4, 4, 4, 4}, {4, 4, 4, 4, 3}, {4, 4, 4, 3}, {4, 6, 5}, {4, 6, 4}};
        return sizes.size() == 1 || layouts.contains(sizes);
    };
    std::optional<std::pair<qsizetype, qsizetype>> best;
    for (qsizetype first = 0; first < groups.size(); ++first) {
        for (qsizetype last = first; last < groups.size(); ++last) {
            if (first == 0 && last == groups.size() - 1) {
                continue; // the whole run was tested already
            }
            const qsizetype s = groups[first].start;
            const qsizetype e = groups[last].end;
            if (best && e - s <= best->second - best->first) {
                continue;
            }
            if (layoutOk(first, last) && Masker::cardOk(text.mid(s, e - s))) {
                best = std::make_pair(s, e);
            }
        }
    }
    return best;
}

} // namespace

Masker::Masker(qint64 chatId, const QStringList& words, std::shared_ptr<SqliteDatabase> database)
    : chatId_(chatId)
    , database_(std::move(database)) {
    for (const QString& raw : words) {
        const QString w = wellFormed(solvane::trimWs(raw));
        if (!w.isEmpty() && !words_.contains(w)) {
            words_.append(w);
        }
    }
    std::stable_sort(words_.begin(), words_.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // One automaton for all words: masking costs the same with 5 words or 500.
    wordMatcher_ = std::make_shared<const MaskWordMatcher>(words_);
}

QString Masker::digits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (const char16_t d = asciiDigit(c.unicode())) {
            out.append(QChar(d));
        }
    }
    return out;
}

bool Masker::cardOk(const QString& text) {
    const QString d = digits(text);
    if (d.size() < 13 || d.size() > 19) {
        return false;
    }
    int sum = 0;
    bool twice = false;
    for (qsizetype i = d.size() - 1; i >= 0; --i) {
        int v = d.at(i).unicode() - '0';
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

bool Masker::ibanOk(const QString& text) {
    const QString t = compactIban(text);
    if (t.size() < 15 || t.size() > 34) {
        return false;
    }
    const QString moved = t.mid(4) + t.left(4);
    int r = 0;
    for (QChar c : moved) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9') {
            r = (r * 10 + (u - '0')) % 97;
        } else if (u >= 'A' && u <= 'Z') {
            r = (r * 100 + (u - 'A' + 10)) % 97;
        } else {
            return false;
        }
    }
    return r == 1;
}

bool Masker::intlPhoneOk(const QString& text) {
    const qsizetype n = digits(text).size();
    return n >= 8 && n <= 15;
}

QString Masker::keyFor(const QString& kind, const QString& value) {
    if (kind == QLatin1String("EMAIL")) {
        return kind + QLatin1Char(':') + fullLower(value);
    }
    if (kind == QLatin1String("NAME")) {
        return kind + QLatin1Char(':') + nameKeyText(value);
    }
    if (kind == QLatin1String("IBAN")) {
        return kind + QLatin1Char(':') + compactIban(value);
    }
    if (kind == kText) {
        return kind + QLatin1Char(':') + value; // the user's text exactly as written
    }
    return kind + QLatin1Char(':') + digits(value);
}

QString Masker::placeholderFor(const QString& kind, const QString& value) {
    const QString key = keyFor(kind, value);
    QString placeholder = keys_.value(key);
    if (placeholder.isEmpty()) {
        const int n = counters_.value(kind, 0) + 1;
        counters_.insert(kind, n);
        placeholder = QLatin1Char('[') + kind + QLatin1Char('_') + QString::number(n) + QLatin1Char(']');
        keys_.insert(key, placeholder);
        values_.insert(placeholder, value);
        unsaved_.append(placeholder);
    }
    if (!usedSet_.contains(placeholder)) {
        usedSet_.insert(placeholder);
        used_.append(placeholder);
    }
    return placeholder;
}

void Masker::addExisting(const QString& placeholder, const QString& value) {
    if (value.isEmpty()) {
        return;
    }
    const QRegularExpressionMatch m = rePh().match(wellFormed(placeholder));
    if (!m.hasMatch()) {
        return;
    }
    const QString kind = m.captured(1);
    bool ok = false;
    int number = m.captured(2).toInt(&ok);
    if (!ok) {
        number = 0;
    }
    values_.insert(placeholder, value);
    keys_.insert(keyFor(kind, value), placeholder);
    if (counters_.value(kind, 0) < number) {
        counters_.insert(kind, number);
    }
}

namespace {

constexpr QRegularExpression::MatchOptions kWellFormed =
    QRegularExpression::DontCheckSubjectStringMatchOption;
constexpr QRegularExpression::MatchOptions kAnchored =
    QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption;

// One match [start, end) of a pattern: kept when it passes the test; otherwise, with shrink,
// cut back to the last word end that passes it. Returns the end of the kept hit, or -1.
qsizetype addHit(const QString& text, qsizetype start, qsizetype end, const QString& kind, int priority,
                 Masker::Test test, QList<MaskHit>& hits, bool shrink) {
    if (test == nullptr || test(text.mid(start, end - start))) {
        hits.append(MaskHit{start, end, kind, priority});
        return end;
    }
    if (!shrink) {
        return -1;
    }
    for (qsizetype e = end - 1; e > start; --e) {
        if (isAsciiAlnum(text.at(e - 1)) && !isAsciiAlnum(text.at(e)) && test(text.mid(start, e - start))) {
            hits.append(MaskHit{start, e, kind, priority});
            return e;
        }
    }
    return -1;
}

// Every match of pattern in a well-formed text, from the start and non-overlapping; the
// engine's own whole-text UTF-16 check (one extra pass per pattern) is skipped.
void collectWellFormed(const QString& text, const QRegularExpression& pattern, const QString& kind,
                       int priority, Masker::Test test, QList<MaskHit>& hits, bool shrink) {
    auto it = pattern.globalMatch(text, 0, QRegularExpression::NormalMatch, kWellFormed);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        addHit(text, m.capturedStart(0), m.capturedEnd(0), kind, priority, test, hits, shrink);
    }
}

bool isLocalPartChar(QChar c) {
    const char16_t u = c.unicode();
    return isAsciiAlnum(c) || u == '.' || u == '_' || u == '%' || u == '+' || u == '-';
}

bool isAsciiLetter(char16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool isAsciiDigit(char16_t u) {
    return u >= '0' && u <= '9';
}

// The same matches as collectWellFormed gives for reEmail, found faster: every address holds
// an "@" and starts where the run of local-part characters before it starts, so the pattern
// is tried once per "@", anchored there, instead of at every letter of the text.
void collectEmails(const QString& text, const QString& kind, int priority, QList<MaskHit>& hits) {
    qsizetype resume = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0;
         at = text.indexOf(QLatin1Char('@'), at + 1)) {
        if (at < resume) {
            continue;
        }
        qsizetype start = at;
        while (start > resume && isLocalPartChar(text.at(start - 1))) {
            --start;
        }
        if (start == at) {
            continue;
        }
        const QRegularExpressionMatch m =
            reEmail().match(text, start, QRegularExpression::NormalMatch, kAnchored);
        if (m.hasMatch()) {
            hits.append(MaskHit{m.capturedStart(0), m.capturedEnd(0), kind, priority});
            resume = m.capturedEnd(0);
        }
    }
}

// IBANs, tried (anchored) only where one can start: two letters and two digits. Unlike a plain
// global match, the search goes on right after the kept value, or after the start of a run
// that gave none: a code like "AB12" followed by words, or an IBAN cut back before a second
// one, must not hide the IBAN that follows within the run.
void collectIbans(const QString& text, const QString& kind, int priority, Masker::Test test,
                  QList<MaskHit>& hits) {
    const QChar* t = text.constData();
    const qsizetype n = text.size();
    for (qsizetype p = 0; p + 3 < n; ++p) {
        if (!isAsciiDigit(t[p + 2].unicode()) || !isAsciiDigit(t[p + 3].unicode()) ||
            !isAsciiLetter(t[p].unicode()) || !isAsciiLetter(t[p + 1].unicode())) {
            continue;
        }
        const QRegularExpressionMatch m = reIban().match(text, p, QRegularExpression::NormalMatch, kAnchored);
        if (!m.hasMatch()) {
            continue;
        }
        const qsizetype kept =
            addHit(text, m.capturedStart(0), m.capturedEnd(0), kind, priority, test, hits, true);
        if (kept > 0) {
            p = kept - 1;
        }
    }
}

} // namespace

void Masker::collect(const QString& text, const QRegularExpression& pattern, const QString& kind,
                     int priority, Test test, QList<MaskHit>& hits, bool shrink) const {
    collectWellFormed(wellFormed(text), pattern, kind, priority, test, hits, shrink);
}

QString Masker::mask(const QString& input) {
    if (input.isEmpty()) {
        return input;
    }
    const QString text = wellFormed(input);
    // Number patterns read a folded copy of the same length; values are cut from the text.
    const QString folded = foldedForValues(text);
    QList<MaskHit> hits;
    const QString phone = QStringLiteral("PHONE");
    collectWellFormed(text, reLiteral(), kText, -1, nullptr, hits, false);
    collectEmails(folded, QStringLiteral("EMAIL"), 0, hits);
    collectIbans(folded, QStringLiteral("IBAN"), 1, &ibanHitOk, hits);
    collectWellFormed(folded, reEid(), QStringLiteral("EMIRATES_ID"), 2, nullptr, hits, false);
    collectWellFormed(folded, rePhoneUae(), phone, 3, nullptr, hits, false);
    collectWellFormed(folded, rePhoneIntl(), phone, 4, &Masker::intlPhoneOk, hits, true);
    const QString card = QStringLiteral("CARD");
    auto cards = reCard().globalMatch(folded, 0, QRegularExpression::NormalMatch, kWellFormed);
    while (cards.hasNext()) {
        const QRegularExpressionMatch m = cards.next();
        if (cardOk(m.captured(0))) {
            hits.append(MaskHit{m.capturedStart(0), m.capturedEnd(0), card, 5});
        } else if (const auto inside = cardInside(folded, m.capturedStart(0), m.capturedEnd(0))) {
            hits.append(MaskHit{inside->first, inside->second, card, 5});
        }
    }
    const QString name = QStringLiteral("NAME");
    for (const MaskWordMatcher::Span& span : wordMatcher_->find(text)) {
        hits.append(MaskHit{span.start, span.end, name, 6});
    }
    if (hits.isEmpty()) {
        return input;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const MaskHit& a, const MaskHit& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.start < b.start;
    });
    // Kept hits never overlap each other, so only the neighbours of a new hit need checking.
    std::map<qsizetype, const MaskHit*> kept;
    for (const MaskHit& h : hits) {
        auto next = kept.lower_bound(h.start);
        if (next != kept.end() && next->second->start < h.end) {
            continue;
        }
        if (next != kept.begin() && std::prev(next)->second->end > h.start) {
            continue;
        }
        kept.emplace(h.start, &h);
    }
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (const auto& [start, h] : kept) {
        out.append(QStringView(text).mid(pos, start - pos));
        out.append(placeholderFor(h->kind, text.mid(h->start, h->end - h->start)));
        pos = h->end;
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

namespace {

// UTF-8 to text keeping a leading byte-order mark, which QString::fromUtf8 drops: the text the
// model gets must be the user's text with only the values replaced.
QString fromUtf8KeepingBom(const std::string& utf8) {
    static constexpr char bom[] = "\xEF\xBB\xBF";
    if (utf8.size() >= 3 && utf8.compare(0, 3, bom) == 0) {
        return QChar(0xFEFF) + QString::fromUtf8(utf8.data() + 3, qsizetype(utf8.size() - 3));
    }
    return QString::fromStdString(utf8);
}

} // namespace

nlohmann::ordered_json Masker::maskContent(const nlohmann::ordered_json& content) {
    if (content.is_string()) {
        return mask(fromUtf8KeepingBom(content.get<std::string>())).toStdString();
    }
    if (!content.is_array()) {
        return content;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& part : content) {
        if (part.is_object()) {
            const auto type = part.find("type");
            const auto text = part.find("text");
            if (type != part.end() && type->is_string() && type->get<std::string>() == "text" &&
                text != part.end() && !text->is_null()) {
                const std::string raw = text->is_string() ? text->get<std::string>() : text->dump();
                nlohmann::ordered_json copy = part;
                copy["text"] = mask(fromUtf8KeepingBom(raw)).toStdString();
                out.push_back(std::move(copy));
                continue;
            }
        }
        out.push_back(part);
    }
    return out;
}

QString Masker::restore(const QString& input) const {
    if (input.isEmpty() || values_.isEmpty() || !input.contains(QLatin1Char('['))) {
        return input;
    }
    const QString text = wellFormed(input);
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    auto it = reRestore().globalMatch(text, 0, QRegularExpression::NormalMatch, kWellFormed);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(text).mid(pos, m.capturedStart(0) - pos));
        QString key(QLatin1Char('['));
        key.append(m.capturedView(1));
        key.append(QLatin1Char(']'));
        const auto found = values_.constFind(key);
        if (found != values_.constEnd()) {
            out.append(*found);
        } else {
            out.append(m.capturedView(0));
        }
        pos = m.capturedEnd(0);
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

QCoro::Task<> Masker::save() {
    if (unsaved_.isEmpty()) {
        co_return;
    }
    // Masking may go on while the inserts wait; only what was pending at the start is
    // marked saved, so a placeholder created meanwhile is stored by the next save.
    const QStringList batch = unsaved_;
    std::exception_ptr failure;
    try {
        if (!database_) {
            throw std::runtime_error("database not open");
        }
        for (const QString& placeholder : batch) {
            QVariantList params{chatId_, placeholder, values_.value(placeholder)};
            co_await database_->execute(
                QStringLiteral(
                    "INSERT OR IGNORE INTO mask_map (chat_id, placeholder, value) VALUES (?, ?, ?);"),
                std::move(params));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("fireParallel masking: save failed: ") +
                         solvane::exceptionText(failure));
        co_return;
    }
    for (const QString& placeholder : batch) {
        unsaved_.removeOne(placeholder);
    }
}

QCoro::Task<std::optional<Masker>> loadMasker(qint64 chatId) {
    if (!FFAppState::instance().maskingEnabled()) {
        co_return std::nullopt;
    }
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    std::optional<Masker> masker = co_await loadMasker(chatId, std::move(database));
    co_return masker;
}

QCoro::Task<std::optional<Masker>> loadMasker(qint64 chatId, std::shared_ptr<SqliteDatabase> database) {
    if (!FFAppState::instance().maskingEnabled()) {
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    std::optional<Masker> masker;
    try {
        if (!database) {
            throw std::runtime_error("database not open");
        }
        co_await database->execute(
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS mask_map (chat_id INTEGER NOT NULL, placeholder TEXT NOT "
                "NULL, value TEXT NOT NULL, PRIMARY KEY (chat_id, placeholder));"),
            {});
        co_await database->execute(
            QStringLiteral("CREATE TABLE IF NOT EXISTS mask_words (id INTEGER PRIMARY KEY "
                           "AUTOINCREMENT, word TEXT NOT NULL UNIQUE COLLATE NOCASE);"),
            {});
        co_await database->execute(
            QStringLiteral("DELETE FROM mask_map WHERE chat_id NOT IN (SELECT id FROM chats);"), {});
        const auto wordRows = co_await database->query(QStringLiteral("SELECT word FROM mask_words;"), {});
        QStringList words;
        for (const auto& row : wordRows) {
            words.append(row.value(QStringLiteral("word")).toString());
        }
        Masker loaded(chatId, words, database);
        QVariantList params{chatId};
        const auto mapRows = co_await database->query(
            QStringLiteral("SELECT placeholder, value FROM mask_map WHERE chat_id = ?;"), std::move(params));
        for (const auto& row : mapRows) {
            loaded.addExisting(row.value(QStringLiteral("placeholder")).toString(),
                               row.value(QStringLiteral("value")).toString());
        }
        masker.emplace(std::move(loaded));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("fireParallel masking: load failed: ") +
                         solvane::exceptionText(failure));
        co_return Masker(chatId, {}, database);
    }
    co_return masker;
}

QString maskStampNote(const Masker* masker, qsizetype count, const QString& attachmentPaths) {
    if (masker == nullptr) {
        return QString();
    }
    QString note = QStringLiteral(" - Masked: ") + QString::number(count);
    qsizetype n = 0;
    for (const QString& path : splitPaths(attachmentPaths)) {
        if (!isInlinedTextExtension(extOf(path))) {
            ++n;
        }
    }
    if (n == 1) {
        note += QStringLiteral(" (1 attachment not masked)");
    } else if (n >= 2) {
        note += QStringLiteral(" (") + QString::number(n) + QStringLiteral(" attachments not masked)");
    }
    return note;
}
