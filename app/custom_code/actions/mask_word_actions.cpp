/*
 * Keeps the user's mask words in the mask_words table of the shared SQLite database through three
 * coroutine actions. Each one gets the database from openDatabase and awaits its statements. On
 * any exception it logs the error and returns an empty list or false. Loading and adding first
 * create the table if it is missing.
 */
#include "custom_code/actions/mask_word_actions.h"

#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

namespace {

std::shared_ptr<SqliteDatabase> openDatabase() {
    SQLiteManager::instance();
    return SQLiteManager::database();
}

// UNIQUE with COLLATE NOCASE makes "Sara" and "sara" one word, so addMaskWord's INSERT OR IGNORE
// skips a duplicate and still succeeds.
const QString kCreateMaskWords =
    QStringLiteral("CREATE TABLE IF NOT EXISTS mask_words (id INTEGER PRIMARY KEY "
                   "AUTOINCREMENT, word TEXT NOT NULL UNIQUE COLLATE NOCASE);");

} // namespace

QCoro::Task<QStringList> loadMaskWords() {
    QStringList words;
    try {
        auto db = openDatabase();
        co_await db->execute(kCreateMaskWords);
        const QString sql = QStringLiteral("SELECT word FROM mask_words ORDER BY word COLLATE NOCASE;");
        const auto rows = co_await db->query(sql);
        for (const SqliteRow& row : rows) {
            words.append(row.value(QStringLiteral("word")).toString());
        }
    } catch (...) {
        solvane::logLine(QStringLiteral("loadMaskWords failed: ") + solvane::currentExceptionText());
        // Drops any rows read before the failure, so a partial list is never returned.
        words.clear();
    }
    co_return words;
}

QCoro::Task<bool> addMaskWord(QString word) {
    try {
        const QString trimmed = solvane::trimWs(word);
        // A blank word counts as success without opening the database.
        if (trimmed.isEmpty()) {
            co_return true;
        }
        auto db = openDatabase();
        co_await db->execute(kCreateMaskWords);
        const QString sql = QStringLiteral("INSERT OR IGNORE INTO mask_words (word) VALUES (?);");
        const QVariantList params{trimmed};
        co_await db->execute(sql, params);
        co_return true;
    } catch (...) {
        solvane::logLine(QStringLiteral("addMaskWord failed: ") + solvane::currentExceptionText());
    }
    co_return false;
}

QCoro::Task<bool> removeMaskWord(QString word) {
    try {
        auto db = openDatabase();
        // The NOCASE comparison removes the stored word whatever the case of its ASCII letters.
        const QString sql = QStringLiteral("DELETE FROM mask_words WHERE word = ? COLLATE NOCASE;");
        const QVariantList params{solvane::trimWs(word)};
        co_await db->execute(sql, params);
        co_return true;
    } catch (...) {
        solvane::logLine(QStringLiteral("removeMaskWord failed: ") + solvane::currentExceptionText());
    }
    co_return false;
}
