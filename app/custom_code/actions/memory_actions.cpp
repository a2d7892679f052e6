/*
 * Keeps row 1 of the local user_memory table and FFAppState's memoryEnabled and aboutMe in step.
 * The two loading and saving actions catch every error, log it and leave the app state as it was.
 * setMemoryEnabled catches nothing, so its errors reach the caller.
 */
#include "custom_code/actions/memory_actions.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

namespace {

// Asks SQLiteManager for its instance before taking the shared database, the same two steps
// setMemoryEnabled does inline.
std::shared_ptr<SqliteDatabase> openDatabase() {
    SQLiteManager::instance();
    return SQLiteManager::database();
}

// Only a 64-bit integer equal to 1 or a double equal to 1.0 counts as on; null, text such as "1",
// a bool or any other type gives false.
bool isOne(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong() == 1;
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

} // namespace

QCoro::Task<void> loadUserMemory() {
    try {
        auto db = openDatabase();
        const QString sql = QStringLiteral("SELECT enabled, about_me FROM user_memory WHERE id = 1;");
        const auto rows = co_await db->query(sql);
        bool enabled = false;
        QString aboutMe;
        // With no row 1, memoryEnabled is still set to false and aboutMe to empty, so a missing
        // row turns memory off instead of keeping the earlier state.
        if (!rows.empty()) {
            enabled = isOne(rows.front().value(QStringLiteral("enabled")));
            aboutMe = rows.front().value(QStringLiteral("about_me")).toString();
        }
        FFAppState::instance().update([&] {
            FFAppState& state = FFAppState::instance();
            state.memoryEnabled = enabled;
            state.aboutMe = aboutMe;
        });
    } catch (...) {
        solvane::logLine(QStringLiteral("loadUserMemory failed: ") + solvane::currentExceptionText());
    }
}

QCoro::Task<bool> saveUserMemory(bool enabled, QString aboutMe) {
    try {
        const QString trimmed = solvane::trimWs(aboutMe);
        auto db = openDatabase();
        const QString sql = QStringLiteral(
            "UPDATE user_memory SET enabled = ?, about_me = ?, updated_at = CURRENT_TIMESTAMP WHERE id = 1;");
        // The switch is stored as 1 or 0, the form isOne reads back as on or off.
        const QVariantList params{enabled ? 1 : 0, trimmed};
        co_await db->execute(sql, params);
        // Reached only after the UPDATE succeeded, so a failed write never changes the app state.
        FFAppState::instance().update([&] {
            FFAppState& state = FFAppState::instance();
            state.memoryEnabled = enabled;
            state.aboutMe = trimmed;
        });
        co_return true;
    } catch (...) {
        solvane::logLine(QStringLiteral("saveUserMemory failed: ") + solvane::currentExceptionText());
    }
    co_return false;
}

QCoro::Task<void> setMemoryEnabled(bool enabled) {
    SQLiteManager::instance();
    auto db = SQLiteManager::database();
    const QString sql =
        QStringLiteral("UPDATE user_memory SET enabled = ?, updated_at = CURRENT_TIMESTAMP WHERE id = 1");
    const QVariantList params{enabled ? 1 : 0};
    co_await db->execute(sql, params);
}
