#include "custom_code/actions/masker.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "custom_code/actions/engine_database.h"
#include "custom_code/actions/mask_find.h"
#include "custom_code/actions/request_content.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <unicode/ustring.h>

#include <nlohmann/json.hpp>

using solvane::engine_text::wellFormed;

namespace {

using solvane::masking::Found;
using solvane::masking::Kind;
using solvane::masking::TextView;

// Compiled once per process on first use; the regex objects are only read afterwards.
const QRegularExpression& compiled(const QRegularExpression& re) {
    re.optimize();
    return re;
}

const QRegularExpression& rePh() {
    static const QRegularExpression re = compiled(solvane::ecma(QStringLiteral(R"(^\[([A-Z_]+)_(\d+)\]$)")));
    return re;
}
// The end of a placeholder written at `open` ("[", an upper-case name that ends with "_", ASCII
// digits, an optional backslash, "]"), and where its key ends (after the digits); 0 when none
// starts there. The backslashes are those a model writes before brackets.
qsizetype placeholderEnd(QStringView text, qsizetype open, qsizetype& keyEnd) {
    qsizetype k = open + 1;
    while (k < text.size() &&
           ((text[k] >= QLatin1Char('A') && text[k] <= QLatin1Char('Z')) || text[k] == QLatin1Char('_'))) {
        ++k;
    }
    if (k - (open + 1) < 2 || text[k - 1] != QLatin1Char('_')) {
        return 0;
    }
    const qsizetype digits = k;
    while (k < text.size() && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9')) {
        ++k;
    }
    if (k == digits) {
        return 0;
    }
    keyEnd = k;
    if (k < text.size() && text[k] == QLatin1Char('\\')) {
        ++k;
    }
    return k < text.size() && text[k] == QLatin1Char(']') ? k + 1 : 0;
}

const QString kText = QStringLiteral("TEXT");

const QString& kindName(Kind kind) {
    static const QString names[] = {QStringLiteral("TEXT"),  QStringLiteral("EMAIL"),
                                    QStringLiteral("IBAN"),  QStringLiteral("EMIRATES_ID"),
                                    QStringLiteral("PHONE"), QStringLiteral("CARD"),
                                    QStringLiteral("NAME")};
    return names[int(kind)];
}

QString fromUcs4(const std::u32string& text) {
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

// A value as the masker reads it: encodings decoded, characters folded.
std::u32string readForm(const QString& value) {
    const TextView view = solvane::masking::foldedView(QStringView(value));
    return std::u32string(view.chars.begin(), view.chars.end());
}

bool isNoBreakSpace(char16_t u) {
    return u == 0x00A0 || u == 0x202F;
}

// The text ibanOk checks: spaces (no-break ones too) removed, digits of any script as
// digits, capitals.
QString compactIban(const QString& text) {
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || isNoBreakSpace(u)) {
            continue;
        }
        const int d = c.category() == QChar::Number_DecimalDigit ? c.digitValue() : -1;
        t.append(d >= 0 ? QChar(char16_t('0' + d)) : c);
    }
    return t.toUpper();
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

// The [A-Za-z0-9] class, checked per character where the cut-back search walks a match.
bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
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
    // A name's identity is the mask word it was found as, in whatever form it was written (a
    // name written half in each script of two listed words is one of its own).
    const QStringList& found = wordMatcher_->words();
    wordKeys_.reserve(size_t(found.size()));
    for (const QString& w : found) {
        wordKeys_.push_back(keyFor(QStringLiteral("NAME"), w));
    }
}

QString Masker::digits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : solvane::masking::foldedChars(text)) {
        if (solvane::masking::isAsciiDigit(c)) {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

bool Masker::cardOk(const QString& text) {
    const QString d = digits(text);
    if (d.size() < 13 || d.size() > 19) {
        return false;
    }
    std::u32string digits32;
    for (const QChar c : d) {
        digits32.push_back(c.unicode());
    }
    return solvane::masking::luhnOk(digits32.data(), int(digits32.size()));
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

namespace {

// The key of a value from its folded characters (see keyFor).
QString keyOfForm(const QString& kind, const char32_t* form, size_t length) {
    QString key = kind + QLatin1Char(':');
    if (kind == QLatin1String("NAME")) {
        // The parts of a name however they are joined ("Abdul Rahman", "Abdul-Rahman").
        std::u32string joined;
        for (size_t k = 0; k < length; ++k) {
            const char32_t c = form[k];
            if (c != ' ' && c != '\t' && c != '-' && c != '\n' && c != '\'') {
                joined.push_back(c);
            }
        }
        return key + fullLower(fromUcs4(joined));
    }
    if (kind == QLatin1String("EMAIL")) {
        return key + fullLower(QString::fromUcs4(form, qsizetype(length)));
    }
    const bool iban = kind == QLatin1String("IBAN");
    for (size_t k = 0; k < length; ++k) {
        const char32_t c = form[k];
        if (iban ? (c != ' ' && c != '\t' && c != '-' && c != '.' && c != '\n')
                 : solvane::masking::isAsciiDigit(c)) {
            key.append(QChar(char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)));
        }
    }
    return key;
}

} // namespace

// Keys are taken from the value as the masker reads it (encodings decoded, characters
// folded), so one value keeps one placeholder in every written form the key rules join.
QString Masker::keyFor(const QString& kind, const QString& value) {
    if (kind == kText) {
        return kind + QLatin1Char(':') + value; // the user's text exactly as written
    }
    if (value.startsWith(QLatin1Char('\\'))) {
        return keyFor(kind, value.mid(1)) + QLatin1Char('\\'); // taken with a backslash (see mask)
    }
    const std::u32string form = readForm(value);
    return keyOfForm(kind, form.data(), form.size());
}

QString Masker::placeholderFor(const QString& kind, const QString& value) {
    return placeholderForKey(kind, value, keyFor(kind, value));
}

QString Masker::placeholderForKey(const QString& kind, const QString& value, const QString& key) {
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
    if (kind == QLatin1String("NAME")) {
        // Stored as written ("لمنصوري" after "ل"): found again through its mask word.
        const std::int32_t word = wordMatcher_->wholeWord(value);
        if (word >= 0) {
            keys_.insert(wordKeys_[size_t(word)], placeholder);
        }
    }
    if (counters_.value(kind, 0) < number) {
        counters_.insert(kind, number);
    }
}

namespace {

constexpr QRegularExpression::MatchOptions kWellFormed =
    QRegularExpression::DontCheckSubjectStringMatchOption;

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

} // namespace

void Masker::collect(const QString& text, const QRegularExpression& pattern, const QString& kind,
                     int priority, Test test, QList<MaskHit>& hits, bool shrink) const {
    collectWellFormed(wellFormed(text), pattern, kind, priority, test, hits, shrink);
}

namespace {

// Diacritics and tatweel written after a name belong to it: the placeholder takes them along.
template <class Text> std::int32_t afterMarks(Text text, std::int32_t end, std::int32_t limit) {
    while (end < limit) {
        std::int32_t length = 1;
        const char32_t c = solvane::masking::codePointAt(text, end, length);
        const QChar::Category cat = QChar::category(c);
        if (c != 0x0640 && cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing) {
            break;
        }
        end += length;
    }
    return end;
}

// The view of the text being masked, kept per thread from one text to the next: a send masks
// several texts in a row, and memory already in use is filled much faster than new memory (a
// buffer grown for one very long text goes with the next, shorter one).
TextView& scratchView() {
    thread_local TextView view;
    return view;
}

std::u16string_view sliceOf(std::u16string_view text, std::int32_t from, std::int32_t to) {
    return text.substr(size_t(from), size_t(to - from));
}
std::string_view sliceOf(std::string_view text, std::int32_t from, std::int32_t to) {
    return text.substr(size_t(from), size_t(to - from));
}
QString valueOf(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}
QString valueOf(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
void appendTo(QString& out, std::u16string_view text) {
    out.append(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}
void appendTo(std::string& out, std::string_view text) {
    out.append(text);
}
void appendTo(QString& out, const QString& placeholder) {
    out.append(placeholder);
}
void appendTo(std::string& out, const QString& placeholder) {
    out.append(placeholder.toStdString());
}

// The text with each found value replaced by its placeholder; everything else is copied as
// it stands.
template <class Out, class Text, class Placeholder>
Out assemble(Text text, const TextView& view, const std::vector<Found>& found, Placeholder placeholder) {
    Out out;
    out.reserve(text.size());
    const auto size = std::int32_t(text.size());
    std::int32_t pos = 0;
    for (size_t k = 0; k < found.size(); ++k) {
        const Found& h = found[k];
        std::int32_t start = view.from(h.start);
        std::int32_t end = view.to(h.end - 1);
        if (h.kind == Kind::Name) {
            end = afterMarks(text, end, k + 1 < found.size() ? view.from(found[k + 1].start) : size);
        }
        // A backslash written right before a value ("CORP\Sara") would read as an escaped
        // bracket before its placeholder, and restore would drop it: it goes into the value.
        const bool escaped = h.kind != Kind::Text && start > pos && text[size_t(start - 1)] == '\\';
        if (escaped) {
            --start;
        }
        appendTo(out, sliceOf(text, pos, start));
        appendTo(out, placeholder(h, valueOf(sliceOf(text, start, end)), escaped));
        pos = end;
    }
    appendTo(out, sliceOf(text, pos, size));
    return out;
}

} // namespace

// The key comes from the characters already folded in the view (the same as keyFor reads
// from the value), or for a name from the word it was found as. A value taken with the
// backslash before it is another written form with a placeholder of its own, so that restore
// gives each back as it stood.
QString Masker::placeholderOf(const Found& hit, const TextView& view, const QString& value, bool escaped) {
    const QString& kind = kindName(hit.kind);
    if (hit.kind == Kind::Text) {
        return placeholderFor(kind, value);
    }
    QString key = hit.kind == Kind::Name && hit.word >= 0 && size_t(hit.word) < wordKeys_.size()
                      ? wordKeys_[size_t(hit.word)]
                      : keyOfForm(kind, view.chars.data() + hit.start, size_t(hit.end - hit.start));
    if (escaped) {
        key.append(QLatin1Char('\\'));
    }
    return placeholderForKey(kind, value, key);
}

QString Masker::mask(const QString& input) {
    if (input.isEmpty()) {
        return input;
    }
    const QString text = wellFormed(input);
    TextView& view = scratchView();
    solvane::masking::foldInto(QStringView(text), view);
    const std::vector<Found> found = solvane::masking::findValues(view, *wordMatcher_);
    if (found.empty()) {
        return input;
    }
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    return assemble<QString>(units, view, found, [&](const Found& h, const QString& value, bool escaped) {
        return placeholderOf(h, view, value, escaped);
    });
}

// The same as mask for UTF-8 text, without turning the whole text into UTF-16 and back.
std::string Masker::maskUtf8(const std::string& input) {
    if (input.empty()) {
        return input;
    }
    if (!solvane::masking::isValidUtf8(input)) {
        // Malformed bytes become U+FFFD, as in any text the engine reads.
        return mask(solvane::engine_text::fromUtf8(input)).toStdString();
    }
    TextView& view = scratchView();
    solvane::masking::foldInto(std::string_view(input), view);
    const std::vector<Found> found = solvane::masking::findValues(view, *wordMatcher_);
    if (found.empty()) {
        return input;
    }
    return assemble<std::string>(std::string_view(input), view, found,
                                 [&](const Found& h, const QString& value, bool escaped) {
                                     return placeholderOf(h, view, value, escaped);
                                 });
}

nlohmann::ordered_json Masker::maskContent(const nlohmann::ordered_json& content) {
    if (content.is_string()) {
        return maskUtf8(content.get_ref<const std::string&>());
    }
    if (!content.is_array()) {
        return content;
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& part : content) {
        if (part.is_object()) {
            const auto type = part.find("type");
            const auto text = part.find("text");
            if (type != part.end() && type->is_string() && type->get_ref<const std::string&>() == "text" &&
                text != part.end() && !text->is_null()) {
                nlohmann::ordered_json copy = nlohmann::ordered_json::object();
                for (auto it = part.begin(); it != part.end(); ++it) {
                    if (it.key() == "text") {
                        copy["text"] =
                            maskUtf8(text->is_string() ? text->get_ref<const std::string&>() : text->dump());
                    } else {
                        copy[it.key()] = it.value();
                    }
                }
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
    // Scanned by hand from bracket to bracket: a long answer names its placeholders tens of
    // thousands of times, and a pattern's match for each was most of the time to restore it.
    const QString text = wellFormed(input);
    const QStringView all(text);
    QString out;
    qsizetype copied = 0;
    QString key;
    for (qsizetype open = all.indexOf(QLatin1Char('[')); open >= 0;
         open = all.indexOf(QLatin1Char('['), open + 1)) {
        qsizetype keyEnd = 0;
        const qsizetype end = placeholderEnd(all, open, keyEnd);
        if (end == 0) {
            continue;
        }
        key.clear();
        key.append(all.mid(open, keyEnd - open)).append(QLatin1Char(']'));
        const auto found = values_.constFind(key);
        if (found == values_.constEnd()) {
            continue;
        }
        if (out.isNull()) {
            // Values are mostly longer than their placeholders: room to spare keeps a long answer
            // from being copied again when it outgrows its first block (pages never written to
            // cost nothing).
            out.reserve(text.size() + text.size() / 2);
        }
        // A backslash before the bracket goes with it, unless it was part of what came before.
        const qsizetype start = open > copied && all[open - 1] == QLatin1Char('\\') ? open - 1 : open;
        out.append(all.mid(copied, start - copied)).append(*found);
        copied = end;
        open = end - 1;
    }
    if (copied == 0) {
        return text;
    }
    out.append(all.mid(copied));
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
