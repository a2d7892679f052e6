// A run killed in the middle of a send: every state the database file passes through is taken
// as a snapshot (what a kill at that moment leaves behind), and each is opened again as the next
// run would open it.
#include "engine_fixture.h"

#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/actions/interrupted_answers.h"
#include "custom_code/actions/load_chat_into_workspace.h"

#include <QDir>
#include <QFile>

using namespace engine_test;

namespace {

class CrashRecoveryTest : public EngineFixture {
protected:
    void TearDown() override {
        SqliteDatabase::setSnapshotFolderForTests(QString());
        EngineFixture::TearDown();
    }
    static std::vector<SqliteRow> rowsOf(const std::shared_ptr<SqliteDatabase>& database,
                                         const QString& sql) {
        return QCoro::waitFor(database->query(sql));
    }
    static bool hasTable(const std::shared_ptr<SqliteDatabase>& database, const QString& name) {
        return !QCoro::waitFor(database->query("SELECT name FROM sqlite_master WHERE name = ?", {name}))
                    .empty();
    }
};

const QString kInterrupted = "\n\nError: Interrupted - SOLVANE closed before this answer arrived";

TEST_F(CrashRecoveryTest, KilledAtEveryStatementNothingIsLeftHalfDone) {
    const QStringList models = {"openai/gpt-4o", "anthropic/claude-3.5-sonnet"};
    const qint64 chatId = 9100;
    const qint64 promptId = newChatWithPrompt(chatId, "Tell me about bees");
    backend.server().script(lb::kChatCompletionsPath,
                            {lb::streamedTextReply("openai/gpt-4o", "Bees dance to tell where food is.")},
                            true);
    QTemporaryDir snapshots;
    ASSERT_TRUE(snapshots.isValid());
    SqliteDatabase::setSnapshotFolderForTests(snapshots.path());
    QCoro::waitFor(solvane::fireParallelOpenRouterRequests(kKey, "Tell me about bees", chatId, promptId,
                                                           models, {}, 1440, QString()));
    ASSERT_TRUE(waitForCalls());
    SqliteDatabase::setSnapshotFolderForTests(QString());

    const QStringList files = QDir(snapshots.path()).entryList({"snapshot_*.db"}, QDir::Files);
    ASSERT_GT(files.size(), 10);
    int withLoading = 0;
    int withAnswers = 0;
    int withoutRows = 0;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // The next run finds the file in its databases folder and opens it.
        const QString name = "solvane_" + QString(file).remove(".db");
        ASSERT_TRUE(QFile::copy(snapshots.filePath(file),
                                QDir(SQLiteManager::databasesFolder()).filePath(name + ".db")));
        const auto before = QCoro::waitFor(
            SqliteDatabase::open(QDir(SQLiteManager::databasesFolder()).filePath(name + ".db")));
        const qint64 loading =
            hasTable(before, "ai_responses")
                ? rowsOf(before, "SELECT COUNT(*) AS n FROM ai_responses WHERE response_type = 'loading'")
                      .front()
                      .value("n")
                      .toLongLong()
                : 0;
        withLoading += loading > 0 ? 1 : 0;
        // The send's answer rows are stored together: a prompt has a row for every model or none.
        const qint64 answerRows = rowsOf(before, QString("SELECT COUNT(*) AS n FROM ai_responses WHERE "
                                                         "prompt_id = %1")
                                                     .arg(promptId))
                                      .front()
                                      .value("n")
                                      .toLongLong();
        EXPECT_TRUE(answerRows == 0 || answerRows == models.size()) << answerRows;
        withoutRows += answerRows == 0 ? 1 : 0;
        // Every answer stored as a success has its usage row beside it.
        for (const SqliteRow& answer :
             rowsOf(before, "SELECT model_name FROM ai_responses WHERE status = 'success'")) {
            ++withAnswers;
            ASSERT_TRUE(hasTable(before, "usage_log"));
            EXPECT_EQ(
                QCoro::waitFor(
                    before->query("SELECT COUNT(*) AS n FROM usage_log WHERE model_id = ? AND prompt_id = ?",
                                  {answer.value("model_name"), promptId}))
                    .front()
                    .value("n")
                    .toLongLong(),
                1)
                << answer.value("model_name").toString().toStdString();
        }
        before->close();

        QCoro::waitFor(SQLiteManager::instance().reopen(name));
        const auto after = SQLiteManager::database();
        EXPECT_EQ(rowsOf(after, "SELECT COUNT(*) AS n FROM ai_responses WHERE response_type = 'loading'")
                      .front()
                      .value("n")
                      .toLongLong(),
                  0);
        const auto repaired = rowsOf(after, "SELECT response_text, status FROM ai_responses WHERE "
                                            "response_text LIKE '%Interrupted%'");
        EXPECT_EQ(qint64(repaired.size()), loading);
        for (const SqliteRow& row : repaired) {
            EXPECT_EQ(row.value("status").toString(), "error");
            EXPECT_TRUE(row.value("response_text").toString().endsWith(kInterrupted));
        }
        // The chat opens and shows what happened, instead of leaving the previous one on screen:
        // each model's answer, or that it was interrupted; before the send stored its models, the
        // prompt in one window with an interrupted answer.
        WorkspaceWindow previous;
        previous["model"] = "previous/chat";
        FFAppState::instance().update([&] {
            FFAppState::instance().workspaceWindows = {previous};
            FFAppState::instance().currentChatId = 1;
        });
        QCoro::waitFor(solvane::loadChatIntoWorkspace(chatId, 1440));
        EXPECT_EQ(FFAppState::instance().currentChatId, chatId);
        EXPECT_EQ(windows().size(), answerRows == 0 ? 1 : models.size());
        qint64 interruptedWindows = 0;
        for (const WorkspaceWindow& window : windows()) {
            EXPECT_TRUE(window.value("message").toString().startsWith("**Tell me about bees**\n\n"));
            if (window.value("message").toString().endsWith(kInterrupted)) {
                ++interruptedWindows;
                EXPECT_EQ(window.value("status").toString(), "error");
            }
        }
        EXPECT_EQ(interruptedWindows, answerRows == 0 ? 1 : loading);
    }
    EXPECT_GT(withLoading, 0);
    EXPECT_GT(withAnswers, 0);
    EXPECT_GT(withoutRows, 0);
}

// Rows a send of this run still waits for are not leftovers: opening the same database again
// (another sign-in meanwhile) leaves them to their send; once the send has let go, a later open
// repairs a row it never completed.
TEST_F(CrashRecoveryTest, RowsOfARunningSendAreLeftToIt) {
    const qint64 running = newChatWithPrompt(9200, "still running");
    const qint64 crashed = newChatWithPrompt(9201, "from a crashed run");
    QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, running, 9200, "openai/gpt-4o", "safe"));
    QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, crashed, 9201, "openai/gpt-4o", "not_safe"));
    auto claim = solvane::claimPendingAnswers(db->path(), running);
    const auto typeOf = [&](qint64 promptId) {
        return rows("SELECT response_type FROM ai_responses WHERE prompt_id = ?", {promptId})
            .front()
            .value("response_type")
            .toString();
    };
    QCoro::waitFor(SQLiteManager::initialize());
    EXPECT_EQ(typeOf(running), "loading");
    EXPECT_EQ(typeOf(crashed), "error");
    const QString text = rows("SELECT response_text FROM ai_responses WHERE prompt_id = ?", {crashed})
                             .front()
                             .value("response_text")
                             .toString();
    // The stamp line every answer starts with: the model's name, the row's time, not zero-retention.
    EXPECT_TRUE(text.startsWith(friendlyName("openai/gpt-4o") + " - ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString(" - ZDR \u2717") + kInterrupted)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(kInterrupted));
    claim.reset();
    QCoro::waitFor(SQLiteManager::initialize());
    EXPECT_EQ(typeOf(running), "error");
}

} // namespace
