#pragma once
// A send's world for tests: temporary application data and Documents folders, the seeded
// shared database, a fresh app state and the local backend standing in for OpenRouter, with
// every wait of the engine scaled down.

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/functions/openrouter_request.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"
#include "local_backend.h"
#include "openrouter_completions.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace engine_test {

namespace lb = solvane::local_backend;

inline constexpr char kKey[] = "sk-or-v1-secret-session-key-0123456789";

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(appData.isValid());
        ASSERT_TRUE(documents.isValid());
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        solvane::KnownFolders::setDocumentsOverride(documents.path());
        solvane::Preferences::instance().setFilePathForTests(appData.filePath("prefs.json"));
        FFAppState::instance().resetToDefaultsForTests();
        SQLiteManager::resetForTests();
        QCoro::waitFor(SQLiteManager::initialize());
        db = SQLiteManager::database();
        {
            // The session key of these tests is one the backend issued, to a user with credit:
            // its completion route takes no other.
            std::lock_guard lock(backend.state().mutex);
            backend.state().liveOpenRouterKeys[lb::BackendState::keyDigest(kKey)] = "user:engine-test";
            lb::fs::set(backend.state().documents["users/engine-test"], "balance", lb::fs::number(1000.0));
        }
        backend.server().recordRequests();
        ASSERT_TRUE(backend.start());
        qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(backend.baseUrl()));
        // Waits of milliseconds, but the product's limits: a 2 MB answer takes about a second to
        // be read under ASan, several on a busy machine (the streaming thread runs below normal
        // priority), and a scaled abandon rule (6 s) cut it off. Tests of a limit set their own.
        timings = solvane::EngineTimings::waitsScaledDown(100);
        solvane::setEngineTimings(timings);
    }
    void TearDown() override {
        waitForCalls();
        backend.stop();
        qunsetenv("SOLVANE_OPENROUTER_BASE");
        solvane::setEngineTimings(solvane::EngineTimings());
        db.reset();
        SQLiteManager::resetForTests();
        solvane::KnownFolders::setApplicationDataOverride(QString());
        solvane::KnownFolders::setDocumentsOverride(QString());
    }

    // Waits until every started model call has stored its answer.
    static bool waitForCalls(int timeoutMs = 10000) {
        return QTest::qWaitFor([] { return solvane::runningModelCalls() == 0; }, timeoutMs);
    }

    // A chat with one prompt; returns the prompt id.
    qint64 newChatWithPrompt(qint64 chatId, const QString& prompt) {
        QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
        return QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
    }

    std::vector<SqliteRow> rows(const QString& sql, QVariantList params = {}) {
        return QCoro::waitFor(db->query(sql, params));
    }
    void exec(const QString& sql, QVariantList params = {}) { QCoro::waitFor(db->execute(sql, params)); }

    static const QList<WorkspaceWindow>& windows() { return FFAppState::instance().workspaceWindows; }
    static QString field(int index, const char* key) {
        return windows().value(index).value(QLatin1String(key)).toString();
    }

    std::vector<lb::RecordedRequest> completions() {
        return backend.server().requestsTo(lb::kChatCompletionsPath);
    }

    QTemporaryDir appData;
    QTemporaryDir documents;
    std::shared_ptr<SqliteDatabase> db;
    lb::LocalBackend backend;
    solvane::EngineTimings timings;
};

} // namespace engine_test
