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
const QRegularExpression& reIban() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"((?<![A-Za-z0-9])[A-Z]{2}\d{2}(?:[ ]?[A-Z0-9]){11,30})")));
    return re;
}
const QRegularExpression& reEid() {
    static const QRegularExpression re =
        compiled(solvane::ecma(QStringLiteral(R"((?<!\d)784[ \-]?\d{4}[ \-]?\d{7}[ \-]?\d(?!\d))")));
    return re;
}
const QRegularExpression& rePhoneUae() {
    static const QRegularExpression re = compiled(solvane::ecma(QStringLiteral(
        R"((?<![\w+])(?:(?:\+|00)971[ \-]?(?:\(0\)[ \-]?)?|0)(?:5\d|[1-9])(?:[ \-]?\d){7}(?!\d))")));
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

// The [A-Za-z0-9] class, checked per character where the cut-back search walks a match.
bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

QString escapeWord(const QString& word) {
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    out.reserve(word.size() * 2);
    for (QChar c : word) {
        if (special.contains(c)) {
            out.append(QLatin1Char('\\'));
        }
        out.append(c);
    }
    return out;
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
    solvane::EcmaOptions opts;
    opts.ignoreCase = true;
    opts.unicode = true;
    wordPatterns_.reserve(words_.size());
    for (const QString& w : words_) {
        QRegularExpression re = solvane::ecma(QStringLiteral("(?<![\\p{L}\\p{N}_])") + escapeWord(w) +
                                                  QStringLiteral("(?![\\p{L}\\p{N}_])"),
                                              opts);
        re.optimize();
        wordPatterns_.append(re);
    }
}

QString Masker::digits(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            out.append(c);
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
    QString t = text;
    t.remove(QLatin1Char(' '));
    t = t.toUpper();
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
    if (kind == QLatin1String("EMAIL") || kind == QLatin1String("NAME")) {
        return kind + QLatin1Char(':') + value.toLower();
    }
    if (kind == QLatin1String("IBAN")) {
        QString v = value;
        v.remove(QLatin1Char(' '));
        return kind + QLatin1Char(':') + v.toUpper();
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

void Masker::collect(const QString& text, const QRegularExpression& pattern, const QString& kind,
                     int priority, Test test, QList<MaskHit>& hits, bool shrink) const {
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (test == nullptr || test(m.captured(0))) {
            hits.append(MaskHit{start, end, kind, priority});
            continue;
        }
        if (!shrink) {
            continue;
        }
        for (qsizetype e = end - 1; e > start; --e) {
            if (isAsciiAlnum(text.at(e - 1)) && !isAsciiAlnum(text.at(e)) &&
                test(text.mid(start, e - start))) {
                hits.append(MaskHit{start, e, kind, priority});
                break;
            }
        }
    }
}

QString Masker::mask(const QString& input) {
    if (input.isEmpty()) {
        return input;
    }
    const QString text = wellFormed(input);
    QList<MaskHit> hits;
    const QString email = QStringLiteral("EMAIL");
    const QString phone = QStringLiteral("PHONE");
    collect(text, reEmail(), email, 0, nullptr, hits);
    collect(text, reIban(), QStringLiteral("IBAN"), 1, &Masker::ibanOk, hits, true);
    collect(text, reEid(), QStringLiteral("EMIRATES_ID"), 2, nullptr, hits);
    collect(text, rePhoneUae(), phone, 3, nullptr, hits);
    collect(text, rePhoneIntl(), phone, 4, &Masker::intlPhoneOk, hits, true);
    collect(text, reCard(), QStringLiteral("CARD"), 5, &Masker::cardOk, hits);
    const QString name = QStringLiteral("NAME");
    for (const QRegularExpression& re : wordPatterns_) {
        collect(text, re, name, 6, nullptr, hits);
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

nlohmann::ordered_json Masker::maskContent(const nlohmann::ordered_json& content) {
    if (content.is_string()) {
        return mask(QString::fromStdString(content.get<std::string>())).toStdString();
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
                copy["text"] = mask(QString::fromStdString(raw)).toStdString();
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
    auto it = reRestore().globalMatch(text);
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
