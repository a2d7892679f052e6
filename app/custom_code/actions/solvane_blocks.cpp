#include "custom_code/actions/solvane_blocks.h"

#include "backend/sqlite/sqlite_database.h"
#include "custom_code/actions/engine_database.h"
#include "custom_code/functions/engine_text.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"
#include "flutter_flow/work_pool.h"

#include <QRegularExpression>

#include <exception>
#include <mutex>

using solvane::engine_text::isWs;
using solvane::engine_text::leftUnits;
using solvane::engine_text::wellFormed;

namespace {

solvane::EcmaOptions caseless() {
    solvane::EcmaOptions o;
    o.ignoreCase = true;
    return o;
}

const QRegularExpression& reFacts() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(<solvane_facts>([\s\S]*?)(?:</solvane_facts>|$))"), caseless());
    return re;
}
const QRegularExpression& reTitle() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(<solvane_title>([\s\S]*?)(?:</solvane_title>|$))"), caseless());
    return re;
}
const QRegularExpression& reDelete() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(^[-*\s]*DELETE\s*#?\s*(\d+)\s*$)"), caseless());
    return re;
}
const QRegularExpression& reUpdate() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(^[-*\s]*UPDATE\s*#?\s*(\d+)\s*:\s*(.+)$)"), caseless());
    return re;
}
const QRegularExpression& reAdd() {
    static const QRegularExpression re =
        solvane::ecma(QStringLiteral(R"(^[-*\s]*ADD\s*:\s*(.+)$)"), caseless());
    return re;
}
const QRegularExpression& reWsRun() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"(\s+)"));
    return re;
}
const QRegularExpression& reLineBreaks() {
    static const QRegularExpression re = solvane::ecma(QStringLiteral(R"([\r\n]+)"));
    return re;
}

QString trimEnd(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && isWs(s.at(end - 1))) {
        --end;
    }
    return s.left(end);
}

// Removes every match of the pattern; matches never overlap, so one walk suffices.
QString removeAll(const QString& text, const QRegularExpression& re) {
    QString out;
    qsizetype pos = 0;
    auto it = re.globalMatch(text);
    if (!it.hasNext()) {
        return text;
    }
    while (it.hasNext()) {
        const auto m = it.next();
        out.append(QStringView(text).mid(pos, m.capturedStart(0) - pos));
        pos = m.capturedEnd(0);
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

qint64 idOf(const QString& digits) {
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    return ok ? id : 0;
}

bool isQuoteOrWs(QChar c) {
    const char16_t u = c.unicode();
    return isWs(c) || u == '"' || u == '\'' || u == 0x201C || u == 0x201D || u == 0x2018 || u == 0x2019 ||
           u == '*';
}

} // namespace

SolvaneBlocks extractSolvaneBlocks(const QString& answer) {
    SolvaneBlocks out;
    const QString text = wellFormed(answer);
    auto it = reFacts().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const auto pieces = m.capturedView(1).split(QLatin1Char('\n'));
        for (const QStringView piece : pieces) {
            const QString line = solvane::trimWs(piece.toString());
            if (!line.isEmpty()) {
                out.facts.append(line);
            }
        }
    }
    const QString withoutFacts = removeAll(text, reFacts());
    const auto title = reTitle().match(withoutFacts);
    if (title.hasMatch()) {
        out.title = solvane::trimWs(title.captured(1));
    }
    out.text = trimEnd(removeAll(withoutFacts, reTitle()));
    return out;
}

void precompileSolvaneBlockPatterns() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A pattern compiles under its own lock, so a match on the UI thread meanwhile just waits.
        solvane::startOnWorkPool(
            [] {
                reFacts().optimize();
                reTitle().optimize();
            },
            solvane::WorkOrder::Prompt);
    });
}

QString cleanFactText(const QString& text) {
    QString t = solvane::trimWs(QString(text).replace(reWsRun(), QStringLiteral(" ")));
    if (t.size() > 300) {
        t = solvane::trimWs(leftUnits(t, 300));
    }
    return t;
}

QString cleanChatTitle(const QString& proposed) {
    QString t = solvane::trimWs(wellFormed(proposed).replace(reLineBreaks(), QStringLiteral(" ")));
    qsizetype start = 0;
    while (start < t.size() && (isQuoteOrWs(t.at(start)) || t.at(start) == QLatin1Char('#'))) {
        ++start;
    }
    qsizetype end = t.size();
    while (end > start && (isQuoteOrWs(t.at(end - 1)) || t.at(end - 1) == QLatin1Char('.'))) {
        --end;
    }
    t = solvane::trimWs(t.mid(start, end - start));
    if (t.size() > 60) {
        t = solvane::trimWs(leftUnits(t, 60)) + QChar(0x2026);
    }
    return t;
}

QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId) {
    if (projectId <= 0 || lines.isEmpty()) {
        co_return;
    }
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    co_await applyFactEdits(std::move(offeredIds), std::move(lines), projectId, std::move(database));
}

QCoro::Task<> applyFactEdits(QSet<qint64> offeredIds, QStringList lines, qint64 projectId,
                             std::shared_ptr<SqliteDatabase> database) {
    if (projectId <= 0 || lines.isEmpty()) {
        co_return;
    }
    int changes = 0;
    for (const QString& raw : lines) {
        if (changes >= 12) {
            break;
        }
        const QString line = solvane::trimWs(wellFormed(raw));
        std::exception_ptr failure;
        try {
            if (const auto del = reDelete().match(line); del.hasMatch()) {
                const qint64 id = idOf(del.captured(1));
                if (offeredIds.contains(id)) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{id, projectId};
                    co_await database->execute(
                        QStringLiteral("DELETE FROM project_facts WHERE id = ? AND project_id = ?;"),
                        std::move(params));
                    ++changes;
                }
            } else if (const auto upd = reUpdate().match(line); upd.hasMatch()) {
                const qint64 id = idOf(upd.captured(1));
                const QString text = cleanFactText(upd.captured(2));
                if (offeredIds.contains(id) && !text.isEmpty()) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{text, id, projectId};
                    co_await database->execute(
                        QStringLiteral(
                            "UPDATE project_facts SET fact_text = ?, edited_by_user = 0, updated_at = "
                            "CURRENT_TIMESTAMP WHERE id = ? AND project_id = ?;"),
                        std::move(params));
                    ++changes;
                }
            } else if (const auto add = reAdd().match(line); add.hasMatch()) {
                const QString text = cleanFactText(add.captured(1));
                if (!text.isEmpty()) {
                    if (!database) {
                        throw std::runtime_error("database not open");
                    }
                    QVariantList params{projectId, text};
                    const auto existing = co_await database->query(
                        QStringLiteral(
                            "SELECT id FROM project_facts WHERE project_id = ? AND lower(fact_text) = "
                            "lower(?) LIMIT 1;"),
                        std::move(params));
                    if (existing.empty()) {
                        QVariantList insertParams{projectId, text};
                        co_await database->execute(
                            QStringLiteral(
                                "INSERT INTO project_facts (project_id, fact_text, edited_by_user, "
                                "created_at, updated_at) VALUES (?, ?, 0, CURRENT_TIMESTAMP, "
                                "CURRENT_TIMESTAMP);"),
                            std::move(insertParams));
                        ++changes;
                    }
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            solvane::logLine(QStringLiteral("v35 fact edit failed for \"") + raw + QStringLiteral("\": ") +
                             solvane::exceptionText(failure));
        }
    }
    if (changes > 0) {
        try {
            QVariantList params{projectId};
            co_await database->execute(
                QStringLiteral("UPDATE projects SET updated_at = CURRENT_TIMESTAMP WHERE id = ?;"),
                std::move(params));
        } catch (...) {
            // The facts are stored; a stale project timestamp is harmless.
        }
        solvane::logLine(QStringLiteral("v35: applied ") + QString::number(changes) +
                         QStringLiteral(" fact change(s) to project ") + QString::number(projectId));
    }
}

QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle) {
    std::shared_ptr<SqliteDatabase> database = currentDatabaseOrNone();
    co_await applyChatTitle(chatId, std::move(fallbackTitle), std::move(proposedTitle), std::move(database));
}

QCoro::Task<> applyChatTitle(qint64 chatId, QString fallbackTitle, QString proposedTitle,
                             std::shared_ptr<SqliteDatabase> database) {
    const QString title = cleanChatTitle(proposedTitle);
    if (title.isEmpty()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (!database) {
            throw std::runtime_error("database not open");
        }
        QVariantList params{title, chatId, fallbackTitle};
        co_await database->execute(
            QStringLiteral(
                "UPDATE chats SET title = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ? AND title = ?;"),
            std::move(params));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("v35 chat title failed: ") + solvane::exceptionText(failure));
    }
}
