/*
 * Tracks which prompts' answer rows belong to a send running in this process, and rewrites unowned
 * "loading" rows into interrupted-error rows. The claims map counts live claims per (database
 * path, prompt id). claimPendingAnswers increments a count and returns a handle whose deleter
 * decrements it, and the entry is removed at zero, so a key's presence means it is claimed.
 * repairInterruptedAnswers reads the loading rows, skips claimed prompts, and writes one UPDATE
 * per remaining row in a single transaction.
 */
#include "custom_code/actions/interrupted_answers.h"

#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"

#include <map>
#include <utility>
#include <vector>

namespace solvane {

namespace {

// How many live claims each (database file, prompt id) has.
std::map<std::pair<QString, qint64>, int>& claims() {
    static std::map<std::pair<QString, qint64>, int> live;
    return live;
}

bool claimed(const QString& path, qint64 promptId) {
    return claims().count({path, promptId}) != 0;
}

// A SQL NULL becomes an empty string instead of whatever toString gives for a null variant.
QString textOf(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

} // namespace

QString interruptedAnswerMessage() {
    return QStringLiteral("Interrupted - SOLVANE closed before this answer arrived");
}

QString interruptedAnswerText(const QString& displayName, const QString& storedAt,
                              const QString& privacyStatus) {
    // If created_at does not parse, the stamp line gets an empty time and keeps its name and
    // privacy parts.
    const auto created = parseSqliteDate(storedAt);
    return messageStamp(displayName, created ? headerTimestamp(*created) : QString(), privacyStatus) +
           QStringLiteral("\n\nError: ") + interruptedAnswerMessage();
}

QSet<qint64> promptsWithPendingAnswers(const QString& databasePath) {
    QSet<qint64> prompts;
    for (const auto& [key, count] : claims()) {
        if (key.first == databasePath) {
            prompts.insert(key.second);
        }
    }
    return prompts;
}

std::shared_ptr<void> claimPendingAnswers(const QString& databasePath, qint64 promptId) {
    const std::pair<QString, qint64> key{databasePath, promptId};
    // operator[] starts a new key at 0, so two claims on one prompt give 2; releasing the first
    // leaves 1, and the prompt stays claimed.
    ++claims()[key];
    // The handle owns no object; the deleter runs once, when the last copy of the handle dies, and
    // then gives back exactly one claim.
    return std::shared_ptr<void>(nullptr, [key](void*) {
        auto it = claims().find(key);
        if (it != claims().end() && --it->second <= 0) {
            claims().erase(it);
        }
    });
}

QCoro::Task<int> repairInterruptedAnswers(std::shared_ptr<SqliteDatabase> db) {
    int repaired = 0;
    try {
        if (!db) {
            throw SqliteError("the local database is not open");
        }
        // The rows to look at are few; the partial index finds them without reading every
        // answer's text.
        co_await db->execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_responses_loading ON "
                                            "ai_responses (response_type) WHERE response_type = 'loading';"));
        const auto rows = co_await db->query(
            QStringLiteral("SELECT id, prompt_id, model_name, privacy_status, created_at FROM ai_responses "
                           "WHERE response_type = 'loading';"));
        std::vector<SqliteStatement> updates;
        for (const SqliteRow& row : rows) {
            const qint64 promptId = row.value(QStringLiteral("prompt_id")).toLongLong();
            // Rows of a claimed prompt stay "loading" because their send will still complete them.
            if (claimed(db->path(), promptId)) {
                continue;
            }
            // The send's time is the row's.
            const QString text =
                interruptedAnswerText(friendlyName(textOf(row.value(QStringLiteral("model_name")))),
                                      textOf(row.value(QStringLiteral("created_at"))),
                                      textOf(row.value(QStringLiteral("privacy_status"))));
            // The repeated `response_type = 'loading'` test leaves alone a row that was completed
            // between the read and this write; that statement then changes 0 rows.
            updates.push_back(SqliteStatement{
                QStringLiteral("UPDATE ai_responses SET response_text = ?, status = 'error', response_type = "
                               "'error', media_url = '' WHERE id = ? AND response_type = 'loading';"),
                QVariantList{text, row.value(QStringLiteral("id"))}});
        }
        if (!updates.empty()) {
            // Each statement yields its changed-row count, and the sum counts only rows that were
            // really rewritten.
            const std::vector<int> changed = co_await db->transaction(std::move(updates));
            for (int n : changed) {
                repaired += n;
            }
            logLine(QStringLiteral("SOLVANE interrupted answers: %1 marked").arg(repaired));
        }
    } catch (...) {
        logLine(QStringLiteral("SOLVANE interrupted answers failed: ") + currentExceptionText());
        // Whatever was counted before the failure, the caller gets 0 as promised.
        repaired = 0;
    }
    co_return repaired;
}

} // namespace solvane
