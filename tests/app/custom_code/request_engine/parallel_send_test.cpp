/*
 * Runs fireParallelOpenRouterRequests end to end on EngineFixture, with a scripted local server
 * answering chat-completion calls and recording their requests. A test database holds chats,
 * prompts, responses, facts, mask maps and usage, and the app state's workspace windows show the
 * outcome. Each test seeds rows, sends, waits with waitForCalls, then checks request bodies,
 * window fields and stored rows. Coverage includes empty and privacy-mode sends, masking and
 * restoring, the first model's editor duties, per-provider history, and stale answers after a
 * newer send or chat load. It also covers the start stagger, failures, a database switch, and
 * freedom from Qt's global pool.
 */
#include "engine_fixture.h"

#include "custom_code/actions/delete_chat.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/actions/load_chat_into_workspace.h"
#include "custom_code/functions/model_slot_filters.h"
#include "manual_engine_clock.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/work_pool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <optional>

using namespace engine_test;
using nlohmann::json;

namespace {

// Adds the helpers all tests use: a send with the fixture key, a 1440 width and no attachment; a
// one-number query; and finding the recorded request for one model.
class ParallelSendTest : public EngineFixture {
protected:
    // Waits only for the send itself; the model calls may still run afterwards, which is why tests
    // call waitForCalls before reading answers.
    void send(const QString& prompt, qint64 chatId, qint64 promptId, const QStringList& models,
              const QStringList& zdr = {}) {
        QCoro::waitFor(solvane::fireParallelOpenRouterRequests(kKey, prompt, chatId, promptId, models, zdr,
                                                               1440, QString()));
    }
    // Reads the first column of the first row; the query must return at least one row, since
    // front() on an empty list is undefined.
    qint64 count(const QString& sql, QVariantList params = {}) {
        return rows(sql, params).front().values().at(0).toLongLong();
    }
    static json bodyOf(const lb::RecordedRequest& request) { return json::parse(request.body); }
    // Returns the first recorded completion whose body names the model, or records a failure and
    // returns an empty request when none does.
    lb::RecordedRequest requestFor(const std::string& model) {
        for (const auto& r : completions()) {
            if (bodyOf(r)["model"] == model) {
                return r;
            }
        }
        ADD_FAILURE() << "no request for " << model;
        return {};
    }
};

// Both an empty model list and, in privacy mode, a list holding none of the zero-retention models
// stop before anything happens. The send counter stays put, no window, response row or request
// appears, and the chat keeps its placeholder or empty title.
TEST_F(ParallelSendTest, NothingHappensWithoutModelsOrWithoutZeroRetentionModelInPrivacyMode) {
    const qint64 promptId = newChatWithPrompt(7001, "Hello");
    const int before = sendSequence;
    send("Hello", 7001, promptId, {});
    FFAppState::instance().setIsPrivacyModeEnabled(true);
    send("Hello", 7001, promptId, {"openai/gpt-4o"}, {"anthropic/claude-3.5-sonnet"});
    EXPECT_EQ(sendSequence, before);
    EXPECT_TRUE(windows().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ai_responses"), 0);
    EXPECT_TRUE(completions().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM chats WHERE title = 'New Workspace Session...' OR title IS NULL"),
              1);
}

// The first model is the editor: only its request carries the fact and title tags and the leading
// masking note. Every request is masked, carries the memory background and the bearer key, and
// asks for zero retention only when its model is in the zdr list.
TEST_F(ParallelSendTest, ThreeModelsWithMaskingMemoryAndAProject) {
    auto& state = FFAppState::instance();
    state.setMaskingEnabled(true);
    state.aiModelList = {{{"id", "anthropic/claude-3.5-sonnet"}, {"name", "Claude 3.5 Sonnet"}}};
    exec("UPDATE user_memory SET enabled = 1, about_me = ? WHERE id = 1",
         {"  I am Dana, mail dana@private.example  "});
    exec("INSERT INTO projects (id, name) VALUES (4, 'Garden')");
    exec("INSERT INTO project_facts (id, project_id, fact_text, updated_at) VALUES (11, 4, 'Uses raised "
         "beds', "
         "'2026-01-02 00:00:00'), (12, 4, 'Budget is 300 EUR', '2026-01-03 00:00:00')");
    state.currentProjectId = 4;
    const qint64 chatId = 7100;
    const QString prompt = "Make a table of seeds for alice@example.com please\nsecond line";
    const qint64 promptId = newChatWithPrompt(chatId, prompt);
    exec("UPDATE chats SET title = 'New Workspace Session...' WHERE id = ?", {chatId});
    const QStringList models = {"anthropic/claude-3.5-sonnet", "openai/gpt-4o",
                                "google/gemini-2.0-flash-001"};

    send(prompt, chatId, promptId, models, {"openai/gpt-4o"});
    // The windows are published before the answers arrive.
    ASSERT_EQ(windows().size(), 3);
    ASSERT_TRUE(waitForCalls());

    // What left the program: no private value in any body, the editor alone asked for blocks.
    ASSERT_EQ(completions().size(), 3u);
    for (const auto& r : completions()) {
        EXPECT_EQ(r.body.find("alice@example.com"), std::string::npos);
        EXPECT_EQ(r.body.find("dana@private.example"), std::string::npos);
        EXPECT_NE(r.body.find("[EMAIL_1]"), std::string::npos);
        EXPECT_NE(r.body.find("Background about the user"), std::string::npos);
        EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kKey);
    }
    const json editor = bodyOf(requestFor("anthropic/claude-3.5-sonnet"));
    const std::string editorText = editor["messages"].dump();
    EXPECT_NE(editorText.find("<solvane_facts>"), std::string::npos);
    // Facts are listed newest first by updated_at, each as "#id text", so fact 12 comes before
    // fact 11.
    EXPECT_NE(editorText.find("#12 Budget is 300 EUR\\n#11 Uses raised beds"), std::string::npos);
    EXPECT_NE(editorText.find("<solvane_title>"), std::string::npos);
    EXPECT_EQ(
        editor["messages"][1]["content"].get<std::string>().rfind("Some values in this conversation", 0), 0u);
    EXPECT_EQ(bodyOf(requestFor("openai/gpt-4o")).dump().find("<solvane_"), std::string::npos);
    EXPECT_EQ(bodyOf(requestFor("openai/gpt-4o"))["provider"]["zdr"], true);
    EXPECT_EQ(bodyOf(requestFor("google/gemini-2.0-flash-001"))["provider"]["zdr"], false);

    // The windows: answered, restored, stamped, with the table file.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(i, "model"), models[i]);
        EXPECT_EQ(field(i, "status"), "done");
        EXPECT_EQ(field(i, "question"), "");
        EXPECT_TRUE(field(i, "message").contains("alice@example.com"));
        EXPECT_FALSE(field(i, "message").contains("[EMAIL_1]"));
        EXPECT_FALSE(field(i, "message").contains("<solvane_"));
        // Each window's header reports the masked count, while the body shows the restored values.
        EXPECT_TRUE(field(i, "message").contains(" - Masked: "));
        EXPECT_TRUE(QFileInfo(field(i, "docPath")).isFile());
        EXPECT_TRUE(field(i, "docPath").endsWith(field(i, "docName")));
    }
    // The display name comes from the matching entry in aiModelList; the header then names the
    // provider.
    EXPECT_TRUE(field(0, "name") == "Claude 3.5 Sonnet");
    EXPECT_TRUE(field(0, "message").startsWith("Claude 3.5 Sonnet - "));
    EXPECT_TRUE(field(0, "message").section("\n", 0, 0).contains(" - Anthropic"));
    EXPECT_EQ(FFAppState::instance().windowWidth, windowWidthFor(3, 1440));

    // The stored rows, the facts (edited by the editor only), the title and the usage.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM ai_responses WHERE status = 'success' AND response_type = 'text' AND "
              "response_text LIKE '%alice@example.com%'"),
        3);
    // Facts, title and usage are written after the answers, so they are polled. Three facts, one
    // of them holding the plain address, show that a fact was added with its placeholder restored.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count("SELECT COUNT(*) FROM project_facts WHERE project_id = 4") == 3; }, 3000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_facts WHERE fact_text LIKE '%alice@example.com%'"), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rows("SELECT title FROM chats WHERE id = ?", {chatId}).front().value("title").toString() ==
                   "Make a table of";
        },
        3000))
        << rows("SELECT title FROM chats WHERE id = ?", {chatId})
               .front()
               .value("title")
               .toString()
               .toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("SELECT COUNT(*) FROM usage_log") == 3; }, 3000));
}

// A briefing takes facts newest first and stops at the first fact that would pass its budget. A
// 1500-character fact fits, but adding 600 more does not, so only the first remains. A single fact
// is kept whole whatever its length. The instruction's id list leaves out a fact with id 0, even
// though the briefing includes it.
TEST_F(ParallelSendTest, BriefingFactBudgetAndOfferedIds) {
    struct Fact {
        qint64 id;
        QString text;
    };
    struct Case {
        const char* name;
        std::vector<Fact> newestFirst;
        QStringList inBriefing;
        QString factLines;
    };
    const QString f1500(1500, 'a'), f600(600, 'b'), f100(100, 'c'), f3000(3000, 'd');
    const std::vector<Case> cases = {
        {"the walk stops at the first fact over budget",
         {{21, f1500}, {22, f600}, {23, f100}},
         {f1500},
         "#21 " + f1500},
        {"one long fact is kept whole", {{31, f3000}}, {f3000}, "#31 " + f3000},
        {"a fact with id 0 is briefed but not offered",
         {{0, "zero id"}, {5, "five"}},
         {"zero id", "five"},
         "#5 five"},
    };
    FFAppState::instance().currentProjectId = 9;
    exec("UPDATE user_memory SET enabled = 1 WHERE id = 1");
    exec("INSERT INTO projects (id, name) VALUES (9, 'P')");
    qint64 chatId = 7600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM project_facts");
        // Ages run -1, -2, … minutes, so each later fact in the list is a minute older and the
        // list order is newest first.
        int age = 0;
        for (const Fact& f : c.newestFirst) {
            exec("INSERT INTO project_facts (id, project_id, fact_text, updated_at) VALUES (?, 9, ?, "
                 "datetime('2026-01-01', ? || ' minutes'))",
                 {f.id, f.text, --age});
        }
        // Clears the recorded requests so that completions().at(0) is this case's request.
        backend.server().clearRequests();
        const qint64 promptId = newChatWithPrompt(++chatId, "Hi");
        send("Hi", chatId, promptId, {"anthropic/claude-3.5-sonnet"});
        ASSERT_TRUE(waitForCalls());
        const json messages = bodyOf(completions().at(0))["messages"];
        const QString briefing = QString::fromStdString(messages[0]["content"].get<std::string>());
        const QString instruction = QString::fromStdString(messages[1]["content"].get<std::string>());
        // Each briefed fact is one "\n- " bullet, so the bullet count equals the number of facts
        // that fit.
        EXPECT_EQ(briefing.count("\n- "), c.inBriefing.size());
        for (const QString& fact : c.inBriefing) {
            EXPECT_TRUE(briefing.contains("\n- " + fact));
        }
        EXPECT_TRUE(instruction.contains(" (by id):\n" + c.factLines + "\n\nFacts are short"));
    }
}

// Earlier answers from the chat are handled by provider. The new model's provider gets its earlier
// answer as history, with the first paragraph (the stamp) removed. Another model's earlier error
// becomes a separate finished window that is shown but never sent. A title that is not the
// placeholder is kept.
TEST_F(ParallelSendTest, HistoryGoesToItsProviderAndHistoryOnlyWindowsAreShown) {
    const qint64 chatId = 7200;
    const qint64 firstPrompt = newChatWithPrompt(chatId, "Earlier question");
    exec("UPDATE chats SET title = 'Kept title' WHERE id = ?", {chatId});
    const auto store = [&](const QString& model, const QString& text, const QString& type) {
        QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, firstPrompt, chatId, model, "safe"));
        QCoro::waitFor(solvane::sqlite_queries::updateAiResponse(db, firstPrompt, model, text, "success",
                                                                 "safe", type, ""));
    };
    store("openai/gpt-4o", "stamp line\n\nEarlier answer", "text");
    store("x-ai/grok-2", "stamp line\n\nError: HTTP 500", "error");
    const qint64 promptId =
        QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), "Next"));
    send("Next", chatId, promptId, {"openai/gpt-4o-mini"});
    ASSERT_TRUE(waitForCalls());

    ASSERT_EQ(windows().size(), 2);
    EXPECT_EQ(windows()[0]["exchanges"].toStringList().size(), 2);
    // The earlier exchange follows a rule line at the end of the new model's window, with its
    // stamp kept.
    EXPECT_TRUE(field(0, "message").endsWith("---\n\n**Earlier question**\n\nstamp line\n\nEarlier answer"));
    EXPECT_EQ(field(1, "model"), "x-ai/grok-2");
    EXPECT_EQ(field(1, "status"), "done");
    EXPECT_EQ(field(1, "responseType"), "error");
    EXPECT_EQ(field(1, "message"), "**Earlier question**\n\nstamp line\n\nError: HTTP 500");

    const json messages = bodyOf(completions().at(0))["messages"];
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], json({{"role", "user"}, {"content", "Earlier question"}}));
    EXPECT_EQ(messages[1], json({{"role", "assistant"}, {"content", "Earlier answer"}}));
    EXPECT_EQ(messages[2], json({{"role", "user"}, {"content", "Next"}}));
    EXPECT_EQ(rows("SELECT title FROM chats WHERE id = ?", {chatId}).front().value("title").toString(),
              "Kept title");
}

// A slow answer for an earlier send, or for a chat that is no longer loaded, still reaches its own
// prompt's row. It never touches the windows now on screen.
TEST_F(ParallelSendTest, LateAnswersNeverLandInAnotherSendsOrChatsWindows) {
    // Slow answers for the first send's model.
    backend.server().script(
        lb::kChatCompletionsPath,
        {lb::streamedTextReply("openai/gpt-4o", "Late first answer", "P", lb::completionUsage(1, 1, 0.1),
                               std::chrono::milliseconds(40))});
    const qint64 p1 = newChatWithPrompt(7300, "First");
    send("First", 7300, p1, {"openai/gpt-4o"});
    // The scripted slow reply goes to whichever request arrives first: the first send's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions().size() == 1; }, 5000));
    const qint64 p2 = newChatWithPrompt(7301, "Second");
    send("Second", 7301, p2, {"x-ai/grok-2"});
    ASSERT_TRUE(waitForCalls());
    // Only the newer send's window is shown; the late text went to the first prompt's stored row.
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(field(0, "model"), "x-ai/grok-2");
    EXPECT_FALSE(field(0, "message").contains("Late first answer"));
    EXPECT_TRUE(rows("SELECT response_text FROM ai_responses WHERE prompt_id = ?", {p1})
                    .front()
                    .value("response_text")
                    .toString()
                    .contains("Late first answer"));

    // The same after a chat was loaded while the answer was on its way.
    backend.server().script(
        lb::kChatCompletionsPath,
        {lb::streamedTextReply("x-ai/grok-2", "Late third answer", "P", lb::completionUsage(1, 1, 0.1),
                               std::chrono::milliseconds(40))});
    const qint64 p3 = newChatWithPrompt(7302, "Third");
    send("Third", 7302, p3, {"x-ai/grok-2"});
    // Loading chat 7301 while the third answer streams replaces the windows with that chat's
    // single exchange.
    QCoro::waitFor(solvane::loadChatIntoWorkspace(7301, 1440));
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(FFAppState::instance().currentChatId, 7301);
    EXPECT_EQ(field(0, "status"), "done");
    EXPECT_FALSE(field(0, "message").contains("Late third answer"));
    EXPECT_EQ(windows()[0]["exchanges"].toStringList().size(), 1);
    EXPECT_TRUE(rows("SELECT response_text FROM ai_responses WHERE prompt_id = ?", {p3})
                    .front()
                    .value("response_text")
                    .toString()
                    .contains("Late third answer"));
}

// The calls of a send start one stagger apart (the product's 120 ms), in slot order whatever
// order the platforms were picked in, measured on the engine's clock: it moves only here, a
// millisecond at a time, and each start is seen at the moment it happens.
TEST_F(ParallelSendTest, CallsStartTheStaggerApartInSlotOrder) {
    using std::chrono::milliseconds;
    // Restores the default timings so the stagger under test is the real one.
    solvane::setEngineTimings(solvane::EngineTimings());
    ManualEngineClock clock;
    const auto& table = solvane::modelSlots();
    // Platforms are picked in scrambled slot order 9, 2, 15, 0; filterEnabledModels returns them
    // in slot order.
    const QStringList picked = {table[9].platform, table[2].platform, table[15].platform, table[0].platform};
    const QStringList models = solvane::filterEnabledModels(FFAppState::instance().selectedModels, picked);
    ASSERT_EQ(models, QStringList({table[0].preferredModel, table[2].preferredModel, table[9].preferredModel,
                                   table[15].preferredModel}));
    const qint64 promptId = newChatWithPrompt(7500, "Who is first?");

    QCoro::Task<> sending = solvane::fireParallelOpenRouterRequests(kKey, "Who is first?", 7500, promptId,
                                                                    models, {}, 1440, QString());
    // Nothing before the first call waits on the clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completions().size() == 1; }, 5000));
    QList<qint64> startedAt = {clock.now().count()};
    QStringList order = {QString::fromStdString(bodyOf(completions().back())["model"].get<std::string>())};
    // The 2000 ms bound ends the loop if a start never comes, instead of spinning forever.
    while (order.size() < models.size() && clock.now() < milliseconds(2000)) {
        // No event is handled here, so no call can end: the count only grows, with a start.
        const int running = solvane::runningModelCalls();
        while (solvane::runningModelCalls() == running && clock.now() < milliseconds(2000)) {
            clock.advance(milliseconds(1));
        }
        startedAt << clock.now().count();
        // The clock stands still until this call's request is in: it is the newest one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completions().size() == size_t(order.size()) + 1; }, 5000));
        order << QString::fromStdString(bodyOf(completions().back())["model"].get<std::string>());
    }
    // Four calls therefore start at 0, 120, 240 and 360 on the clock.
    EXPECT_EQ(startedAt, QList<qint64>({0, 120, 240, 360}));
    EXPECT_EQ(order.join(' '), models.join(' '));
    QCoro::waitFor(std::move(sending));
    ASSERT_TRUE(waitForCalls());
    // Once every call has ended, nothing is left waiting on the hand-moved clock.
    EXPECT_EQ(clock.waiting(), 0u);
    EXPECT_EQ(completions().size(), size_t(models.size()));
}

// Dropping the responses table makes storing fail after the windows are published. Every window
// still ends done with the error type and an error paragraph, no request goes out, and the log
// names the function but never contains the key.
TEST_F(ParallelSendTest, FailureAfterPublishingEndsEveryWindowInTheErrorForm) {
    const qint64 promptId = newChatWithPrompt(7400, "Hello");
    exec("DROP TABLE ai_responses");
    solvane::LogCapture log;
    send("Hello", 7400, promptId, {"openai/gpt-4o", "x-ai/grok-2"});
    ASSERT_TRUE(waitForCalls());
    ASSERT_EQ(windows().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(field(i, "status"), "done");
        EXPECT_EQ(field(i, "responseType"), "error");
        EXPECT_TRUE(field(i, "message").contains("\n\nError: ")) << field(i, "message").toStdString();
    }
    EXPECT_TRUE(completions().empty());
    EXPECT_TRUE(log.contains("fireParallelOpenRouterRequests: "));
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(kKey));
    }
}

// Switching the database mid-answer does not move the send: its answer and usage land in the
// database it started on, and the new database gets no response row.
TEST_F(ParallelSendTest, ASendKeepsTheDatabaseItStartedOn) {
    backend.server().script(
        lb::kChatCompletionsPath,
        {lb::streamedTextReply("openai/gpt-4o", "Answer for the first user", "P",
                               lb::completionUsage(1, 1, 0.1), std::chrono::milliseconds(30))});
    const qint64 promptId = newChatWithPrompt(7500, "Hello");
    send("Hello", 7500, promptId, {"openai/gpt-4o"});
    QCoro::waitFor(SQLiteManager::instance().reopen("solvane_second_user"));
    ASSERT_NE(SQLiteManager::database(), db);
    ASSERT_TRUE(waitForCalls());
    EXPECT_EQ(count("SELECT COUNT(*) FROM ai_responses WHERE status = 'success'"), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("SELECT COUNT(*) FROM usage_log") == 1; }, 3000));
    auto other = SQLiteManager::database();
    EXPECT_EQ(QCoro::waitFor(other->query("SELECT COUNT(*) AS n FROM ai_responses"))
                  .front()
                  .value("n")
                  .toLongLong(),
              0);
}

// A send's texts are masked off the UI thread, on the work pool, and in the order of its steps:
// the briefing, the editor instruction, the prompt with its inlined attachment, then each
// model's history; the note counts what the first three handed out, and every placeholder is
// stored.
TEST_F(ParallelSendTest, ASendsTextsAreMaskedInOrderOnTheWorkPool) {
    auto& state = FFAppState::instance();
    state.setMaskingEnabled(true);
    exec("UPDATE user_memory SET enabled = 1, about_me = 'Dana, mail dana@private.example' WHERE id = 1");
    exec("INSERT INTO projects (id, name) VALUES (4, 'Garden')");
    exec("INSERT INTO project_facts (id, project_id, fact_text, updated_at) VALUES (11, 4, 'Ask "
         "bob@facts.example first', '2026-01-02 00:00:00')");
    state.currentProjectId = 4;
    const qint64 chatId = 7600;
    const qint64 earlier = newChatWithPrompt(chatId, "Earlier from erin@history.example");
    exec("UPDATE chats SET title = 'New Workspace Session...' WHERE id = ?", {chatId});
    QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, earlier, chatId, "openai/gpt-4o", "not_safe"));
    QCoro::waitFor(solvane::sqlite_queries::updateAiResponse(
        db, earlier, "openai/gpt-4o", "stamp\n\nReply to erin@history.example and frank@history.example",
        "success", "not_safe", "text", ""));
    const QString prompt = "Please write to alice@example.com today";
    const qint64 promptId =
        QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
    QFile notes(documents.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Copy carol@attach.example");
    notes.close();

    QThread* maskedOn = nullptr;
    // Records the thread the send's masking ran on; the guard clears the observer even if an
    // assertion returns early.
    solvane::setSendMaskingObserverForTests([&maskedOn] { maskedOn = QThread::currentThread(); });
    const auto observerGone = qScopeGuard([] { solvane::setSendMaskingObserverForTests(nullptr); });
    QCoro::waitFor(solvane::fireParallelOpenRouterRequests(kKey, prompt, chatId, promptId,
                                                           {"anthropic/claude-3.5-sonnet", "openai/gpt-4o"},
                                                           {}, 1440, notes.fileName()));
    ASSERT_TRUE(waitForCalls());

    ASSERT_NE(maskedOn, nullptr);
    EXPECT_NE(maskedOn, QThread::currentThread());
    EXPECT_TRUE(solvane::workPool()->contains(maskedOn));

    // Placeholders are handed out in step order: 1 to the memory, 2 to the fact, 3 to the prompt,
    // and 4 to the attachment's text.
    const std::string userContent =
        "Please write to [EMAIL_3] today\n\nAttached file \"notes.txt\":\n```\nCopy [EMAIL_4]\n```";
    const json editor = bodyOf(requestFor("anthropic/claude-3.5-sonnet"))["messages"];
    // The editor has no history with its provider, so it gets four messages: briefing,
    // instruction, fact list and prompt.
    ASSERT_EQ(editor.size(), 4u) << editor.dump();
    const std::string briefing = editor[0]["content"].get<std::string>();
    EXPECT_NE(briefing.find("Dana, mail [EMAIL_1]"), std::string::npos) << briefing;
    EXPECT_NE(briefing.find("- Ask [EMAIL_2] first"), std::string::npos) << briefing;
    EXPECT_EQ(editor[1]["content"].get<std::string>().rfind("Some values in this conversation", 0), 0u);
    EXPECT_NE(editor[2]["content"].get<std::string>().find("#11 Ask [EMAIL_2] first"), std::string::npos);
    EXPECT_EQ(editor[3], json({{"role", "user"}, {"content", userContent}}));

    const json other = bodyOf(requestFor("openai/gpt-4o"))["messages"];
    // The second model's history takes placeholders 5 and 6, and a repeated value reuses 5.
    ASSERT_EQ(other.size(), 5u) << other.dump();
    EXPECT_EQ(other[0]["content"], briefing);
    EXPECT_EQ(other[2], json({{"role", "user"}, {"content", "Earlier from [EMAIL_5]"}}));
    EXPECT_EQ(other[3], json({{"role", "assistant"}, {"content", "Reply to [EMAIL_5] and [EMAIL_6]"}}));
    EXPECT_EQ(other[4], json({{"role", "user"}, {"content", userContent}}));
    for (const auto& r : completions()) {
        for (const char* value : {"dana@", "bob@", "alice@", "carol@", "erin@", "frank@"}) {
            EXPECT_EQ(r.body.find(value), std::string::npos) << value;
        }
    }

    for (int i = 0; i < 2; ++i) {
        // The header reports 4, the placeholders from the briefing, instruction and prompt steps;
        // the history's two are not counted.
        EXPECT_EQ(field(i, "message").section("\n", 0, 0).section(" - Masked: ", 1), "4")
            << field(i, "message").toStdString();
    }
    const auto stored =
        rows("SELECT placeholder, value FROM mask_map WHERE chat_id = ? ORDER BY placeholder", {chatId});
    QStringList pairs;
    for (const SqliteRow& row : stored) {
        pairs << row.value("placeholder").toString() + "=" + row.value("value").toString();
    }
    EXPECT_EQ(pairs, QStringList({"[EMAIL_1]=dana@private.example", "[EMAIL_2]=bob@facts.example",
                                  "[EMAIL_3]=alice@example.com", "[EMAIL_4]=carol@attach.example",
                                  "[EMAIL_5]=erin@history.example", "[EMAIL_6]=frank@history.example"}));
}

// Takes every thread of Qt's global pool, as long as it lives: work handed to that pool meanwhile
// waits. Qt's painting hands pieces of its fills to that pool and waits for them, so the
// program's own jobs must never be what that pool is busy with.
class GlobalPoolTaken {
public:
    // Queues one job per pool thread. Each job signals holding_ and then blocks on release_, and
    // acquiring threads_ permits waits until all of them run.
    GlobalPoolTaken()
        : threads_(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < threads_; ++i) {
            QThreadPool::globalInstance()->start([this] {
                holding_.release();
                release_.acquire();
            });
        }
        holding_.acquire(threads_); // every thread of the pool is held now
    }
    // Frees every held job and waits for the pool to drain, so later tests get the pool back.
    ~GlobalPoolTaken() {
        release_.release(threads_);
        QThreadPool::globalInstance()->waitForDone();
    }
    GlobalPoolTaken(const GlobalPoolTaken&) = delete;
    GlobalPoolTaken& operator=(const GlobalPoolTaken&) = delete;

private:
    const int threads_;
    QSemaphore holding_;
    QSemaphore release_;
};

// Sets a flag once the wrapped task finishes, so a task handed to startGuarded can be waited on by
// polling.
QCoro::Task<> settingWhenDone(QCoro::Task<> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

// Stores the deletion's result; an empty optional means the deletion has not finished.
QCoro::Task<> settingWhenDeleted(qint64 chatId, std::optional<bool>* removed) {
    *removed = co_await solvane::deleteChatWithFiles(chatId);
}

// Only bounds the wait of a run in which something does wait for the held pool; nothing is
// timed.
constexpr int kHangGuardMs = 60000;

// With every thread of Qt's global pool held, the send, its streamed answer, reloading the chat
// and deleting it must all still finish. If any step waited on that pool, it would stall until the
// hang guard ran out.
TEST_F(ParallelSendTest, ASendItsAnswersAndTheChatsRemovalNeverWaitForQtsGlobalPool) {
    FFAppState::instance().setMaskingEnabled(true);
    const qint64 chatId = 7700;
    const qint64 earlier = newChatWithPrompt(chatId, "Earlier question");
    QCoro::waitFor(solvane::sqlite_queries::saveAiResponse(db, earlier, chatId, "openai/gpt-4o", "not_safe"));
    QCoro::waitFor(solvane::sqlite_queries::updateAiResponse(
        db, earlier, "openai/gpt-4o", "stamp\n\nEarlier answer", "success", "not_safe", "text", ""));
    const QString prompt = "A long answer for alice@example.com";
    const qint64 promptId =
        QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
    const QString media = solvane::chatMediaFolder(chatId);
    ASSERT_TRUE(QDir().mkpath(media));
    QFile notes(media + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Attached notes");
    notes.close();
    // An answer to restore, with tables to file: every step of its finishing has work to do.
    std::string answer;
    // Builds an answer of at least 256 KiB, adding a table after every hundredth paragraph, so
    // that restoring and filing tables both have real work to do.
    for (int n = 0; answer.size() < 256 * 1024; ++n) {
        answer += "Paragraph " + std::to_string(n) + " for [EMAIL_1].\n\n";
        if (n % 100 == 99) {
            answer += "| Name | Value |\n|---|---:|\n| a | 1 |\n| b | 2 |\n\n";
        }
    }
    std::vector<lb::StreamEvent> events;
    // The content streams in 4096-byte events, and the SSE text is then cut into 64 KiB chunks
    // that the server sends one by one.
    for (size_t at = 0; at < answer.size(); at += 4096) {
        events.emplace_back().content = answer.substr(at, 4096);
    }
    const std::string sse = lb::sseStream("openai/gpt-4o", events);
    std::vector<lb::Chunk> chunks;
    for (size_t at = 0; at < sse.size(); at += 64 * 1024) {
        chunks.push_back({sse.substr(at, 64 * 1024)});
    }
    backend.server().script(lb::kChatCompletionsPath, {lb::ScriptedReply::chunked(200, std::move(chunks))});

    const GlobalPoolTaken taken;
    bool sent = false;
    solvane::startGuarded("send", settingWhenDone(solvane::fireParallelOpenRouterRequests(
                                                      kKey, prompt, chatId, promptId, {"openai/gpt-4o"}, {},
                                                      1440, notes.fileName()),
                                                  &sent));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent && solvane::runningModelCalls() == 0; }, kHangGuardMs))
        << "the send waited for Qt's global pool";
    EXPECT_EQ(field(0, "status"), "done");
    EXPECT_EQ(field(0, "responseType"), "text") << field(0, "message").left(300).toStdString();
    EXPECT_TRUE(field(0, "message").contains("Paragraph 0 for alice@example.com."));
    EXPECT_FALSE(field(0, "message").contains("[EMAIL_1]"));
    EXPECT_TRUE(QFileInfo(field(0, "docPath")).isFile());
    const std::string body = completions().at(0).body;
    EXPECT_NE(body.find("Earlier answer"), std::string::npos);
    EXPECT_NE(body.find("Attached notes"), std::string::npos);

    // Empties the windows first, so the poll below sees only what the reload shows.
    FFAppState::instance().update([] { FFAppState::instance().workspaceWindows.clear(); });
    solvane::startGuarded("open", solvane::loadChatIntoWorkspace(chatId, 1440));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return windows().value(0).value("status").toString() == "done" &&
                   windows().value(0).value("exchanges").toStringList().size() == 2;
        },
        kHangGuardMs));

    std::optional<bool> removed;
    solvane::startGuarded("delete", settingWhenDeleted(chatId, &removed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.has_value(); }, kHangGuardMs))
        << "the chat's files waited for Qt's global pool";
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(QFileInfo::exists(media));
}

// A fallback title is the first non-blank line with its spaces collapsed. A 60-character line is
// cut at its space after 35 letters plus an ellipsis. With the only space after 20 letters, the
// cut falls at 50 characters instead. The header stamp reads hours:minutes then day-month-year,
// and the prompt label adds seconds, all dash-separated.
TEST(ParallelSendText, FirstTitleAndTimeTexts) {
    using solvane::fallbackChatTitle;
    EXPECT_EQ(fallbackChatTitle("\n \n   Two   words  \nnext"), "Two words");
    EXPECT_EQ(fallbackChatTitle("   "), "");
    const QString sixty35 = QString(35, 'a') + ' ' + QString(24, 'b');
    EXPECT_EQ(fallbackChatTitle(sixty35), QString(35, 'a') + QChar(0x2026));
    const QString sixty20 = QString(20, 'a') + ' ' + QString(39, 'b');
    EXPECT_EQ(fallbackChatTitle(sixty20), sixty20.left(50) + QChar(0x2026));
    const QDateTime t(QDate(2026, 2, 3), QTime(9, 5, 7));
    EXPECT_EQ(solvane::headerTimestamp(t), "09:05 - 03-02-2026");
    EXPECT_EQ(solvane::promptLabelFor(t), "Prompt 03-02-2026 09-05-07");
}

} // namespace
