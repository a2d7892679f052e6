/*
 * Tests of opening a stored chat: loadChatIntoWorkspace reads a chat's prompts and answer rows
 * from the fixture's database and rebuilds FFAppState's workspace windows, each holding its
 * exchanges newest first. LoadChatTest stores answers with a rising clock so their order is fixed.
 * UnfinishedChatTest crafts prompts and rows as a run cut off in the middle of a send leaves them,
 * and claims prompts with claimPendingAnswers to stand for sends still running. Each test checks
 * how many times the changed signal fired, the current chat id and the windows' fields. The last
 * test starts two loads before awaiting either and checks which chat's windows remain.
 */
#include "await_task.h"
#include "engine_fixture.h"

#include "custom_code/actions/interrupted_answers.h"
#include "custom_code/actions/load_chat_into_workspace.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <functional>

using namespace engine_test;

namespace {

class LoadChatTest : public EngineFixture {
protected:
    // Stores one answer (in order of the calls) for a new prompt of the chat.
    void answer(qint64 chatId, const QString& prompt, const QString& model, const QVariant& text,
                const QVariant& type = "text", const QVariant& media = QVariant(),
                const QVariant& privacy = "not_safe") {
        // Every call saves a prompt of its own, so each answer becomes a separate exchange rather
        // than a second model's answer to one prompt.
        const qint64 promptId =
            QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
        // created_at is a fixed day plus clock seconds, so the first answer is 1 s past midnight,
        // the second 2 s and so on: no two rows share a time, and their order is the order of the
        // calls.
        exec("INSERT INTO ai_responses (prompt_id, chat_id, model_name, response_text, response_type, "
             "media_url, "
             "privacy_status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, datetime('2026-01-01', ? || ' "
             "seconds'))",
             {promptId, chatId, model, text, type, media, privacy, ++clock});
    }
    // Pre-incremented before each insert, so the first stored row gets second 1.
    int clock = 0;
};

TEST_F(LoadChatTest, ChatIdZeroAndAChatThatIsNotStoredChangeNothing) {
    auto& state = FFAppState::instance();
    WorkspaceWindow previous;
    previous["model"] = "kept";
    state.workspaceWindows = {previous};
    state.currentChatId = 5;
    // Rows without their chat (it was deleted meanwhile) do not make it a chat to continue.
    answer(8002, "Orphan", "openai/gpt-4o", "stamp\n\nAnswer");
    // The spy starts after the orphan rows are stored, so it counts only signals fired by the
    // loads.
    QSignalSpy spy(&state, &FFAppState::changed);
    // Chat id 0 returns without throwing.
    QCoro::waitFor(solvane::loadChatIntoWorkspace(0, 1440));
    // A chat id with no chats row and no rows throws std::runtime_error, awaited through awaitTask
    // so the exception reaches EXPECT_THROW.
    EXPECT_THROW(store_test::awaitTask(solvane::loadChatIntoWorkspace(8001, 1440)), std::runtime_error);
    EXPECT_THROW(store_test::awaitTask(solvane::loadChatIntoWorkspace(8002, 1440)), std::runtime_error);
    // None of the three calls fired changed, and the checks below confirm the previous chat id and
    // window are untouched.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.currentChatId, 5);
    EXPECT_EQ(state.workspaceWindows.value(0).value("model").toString(), "kept");
}

// What a run that ended in the middle of a send can leave in the database, crafted row by row:
// every such chat opens (never leaving the previous chat's windows), with what is stored and an
// interrupted answer where one never arrived.
class UnfinishedChatTest : public LoadChatTest {
public: // the cases below make their rows through these
    // A prompt of the chat stored at `second` seconds past 10:00 UTC on 1 March 2026.
    qint64 prompt(qint64 chatId, const QString& text, int second) {
        // The id insert returns is what the cases pass to row() and what claimPendingAnswers is
        // given.
        return QCoro::waitFor(
            db->insert("INSERT INTO prompts (chat_id, prompt_text, media_paths, created_at) "
                       "VALUES (?, ?, '', ?)",
                       {chatId, text, at(second)}));
    }
    // An answer row of the prompt as a send stores it: "loading" with an empty text until done.
    void row(qint64 chatId, qint64 promptId, const QString& model, int second,
             const QString& text = QString(), const QString& privacy = "not_safe") {
        // An empty text makes both response_type and status "loading"; any text makes them "text"
        // and "success". model_variant and media_url are always empty.
        exec("INSERT INTO ai_responses (prompt_id, chat_id, model_name, model_variant, response_text, "
             "response_type, media_url, privacy_status, status, created_at) VALUES (?, ?, ?, '', ?, ?, '', "
             "?, ?, ?)",
             {promptId, chatId, model, text, text.isEmpty() ? "loading" : "text", privacy,
              text.isEmpty() ? "loading" : "success", at(second)});
    }
    static QString at(int second) {
        // Zero-padded to two digits: at(5) gives "10:00:05", so second 5 sorts before second 12 as
        // text.
        return QStringLiteral("2026-03-01 10:00:%1").arg(second, 2, 10, QChar('0'));
    }
};

// One expected window: its name, its status and its exchanges newest first, each as the prompt
// and the end of the answer ("" for an interrupted one).
struct Shown {
    QString name;
    QString status;
    QList<QPair<QString, QString>> exchanges;
};

struct UnfinishedCase {
    // The case label, shown through SCOPED_TRACE when a check fails.
    const char* state;
    // Makes the chat's rows; returns the prompts whose send is still running in this process.
    std::function<QList<qint64>(UnfinishedChatTest&, qint64 chatId)> make;
    // The expected windows, in the order the loaded windows must have.
    QList<Shown> shown;
};

TEST_F(UnfinishedChatTest, EveryStateARunCanEndInOpensTheChatWithWhatIsStored) {
    // The name expected for the window that gathers prompts without any answer row.
    const QString unknown = solvane::unknownModelName();
    const QString gpt = "openai/gpt-4o";
    const QString grok = "x-ai/grok-2";
    const QString claude = "anthropic/claude-3.5-sonnet";
    const std::vector<UnfinishedCase> cases = {
        {"a chat without a prompt", [](auto&, qint64) { return QList<qint64>(); }, {}},
        {"a prompt without any answer row",
         [](auto& t, qint64 chat) {
             // The padding is stored as given; the expected exchange starts with "**Plan the
             // trip**", so the shown question is trimmed.
             t.prompt(chat, "  Plan the trip  ", 1);
             return QList<qint64>();
         },
         {{unknown, "error", {{"Plan the trip", ""}}}}},
        {"answers still loading, their send gone",
         [&](auto& t, qint64 chat) {
             const qint64 p = t.prompt(chat, "Plan the trip", 1);
             t.row(chat, p, gpt, 2);
             // Claude's row is "safe", so its interrupted stamp must end with the tick ZDR mark
             // while gpt's ends with the cross.
             t.row(chat, p, claude, 2, QString(), "safe");
             return QList<qint64>();
         },
         {{gpt, "error", {{"Plan the trip", ""}}}, {claude, "error", {{"Plan the trip", ""}}}}},
        {"answers stored for some of the send's models only",
         [&](auto& t, qint64 chat) {
             const qint64 p = t.prompt(chat, "Plan the trip", 1);
             t.row(chat, p, gpt, 2, "stamp\n\nGo north.");
             // One model done and one still loading with no send holding it: only the loading one
             // becomes interrupted.
             t.row(chat, p, grok, 3);
             return QList<qint64>();
         },
         {{gpt, "done", {{"Plan the trip", "Go north."}}}, {grok, "error", {{"Plan the trip", ""}}}}},
        {"several prompts, the last without answers",
         [&](auto& t, qint64 chat) {
             const qint64 p1 = t.prompt(chat, "First", 1);
             t.row(chat, p1, gpt, 2, "stamp\n\nOne.");
             t.row(chat, p1, grok, 2, "stamp\n\nUno.");
             // A last prompt with no rows at all still opens, as an unknown-model window with an
             // interrupted exchange.
             t.prompt(chat, "Second", 5);
             return QList<qint64>();
         },
         {{gpt, "done", {{"First", "One."}}},
          {grok, "done", {{"First", "Uno."}}},
          {unknown, "error", {{"Second", ""}}}}},
        {"an unanswered prompt between two answered ones",
         [&](auto& t, qint64 chat) {
             const qint64 p1 = t.prompt(chat, "First", 1);
             t.row(chat, p1, gpt, 2, "stamp\n\nOne.");
             t.prompt(chat, "Second", 3);
             const qint64 p3 = t.prompt(chat, "Third", 4);
             // Gpt's window holds Third then First, newest first; the unanswered Second goes to
             // its own unknown-model window.
             t.row(chat, p3, gpt, 5, "stamp\n\nThree.");
             return QList<qint64>();
         },
         {{gpt, "done", {{"Third", "Three."}, {"First", "One."}}}, {unknown, "error", {{"Second", ""}}}}},
        {"two prompts without answers, in the same second as an answer",
         [&](auto& t, qint64 chat) {
             t.prompt(chat, "First", 1);
             const qint64 p2 = t.prompt(chat, "Second", 1);
             // Every row here is at second 1, so only the insertion order separates them. Across
             // all cases the expected windows follow the order of each window's oldest exchange:
             // the unknown window holding First comes before grok's.
             t.row(chat, p2, grok, 1, "stamp\n\nTwo.");
             t.prompt(chat, "Third", 1);
             return QList<qint64>();
         },
         {{unknown, "error", {{"Third", ""}, {"First", ""}}}, {grok, "done", {{"Second", "Two."}}}}},
        {"the last prompt's send still running here",
         [&](auto& t, qint64 chat) {
             const qint64 p1 = t.prompt(chat, "First", 1);
             t.row(chat, p1, gpt, 2, "stamp\n\nOne.");
             const qint64 p2 = t.prompt(chat, "Second", 3);
             t.row(chat, p2, gpt, 4);
             t.row(chat, p2, grok, 4, "stamp\n\nDos.");
             const qint64 p3 = t.prompt(chat, "Third", 5); // its rows not stored yet
             // With p2 and p3 claimed, gpt's loading row for p2 and the rowless p3 are left to the
             // running send: no interrupted exchange and no unknown window appear for them.
             return QList<qint64>{p2, p3};
         },
         {{gpt, "done", {{"First", "One."}}}, {grok, "done", {{"Second", "Dos."}}}}},
    };
    const QString interrupted = "\n\nError: Interrupted - SOLVANE closed before this answer arrived";
    auto& state = FFAppState::instance();
    qint64 chatId = 8200;
    for (const UnfinishedCase& c : cases) {
        SCOPED_TRACE(c.state);
        ++chatId;
        QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
        // The claims live until the end of this iteration; once they are destroyed they no longer
        // hold their prompts, as the crash-recovery test shows after claim.reset().
        std::vector<std::shared_ptr<void>> claims;
        for (qint64 running : c.make(*this, chatId)) {
            claims.push_back(solvane::claimPendingAnswers(db->path(), running));
        }
        WorkspaceWindow previous;
        previous["model"] = "previous/chat";
        // A window of another chat, so the checks catch a load that leaves the previous chat on
        // screen.
        state.workspaceWindows = {previous};
        state.currentChatId = 5;
        QSignalSpy spy(&state, &FFAppState::changed);
        QCoro::waitFor(solvane::loadChatIntoWorkspace(chatId, 1440));
        // Exactly one changed signal per load, even when the chat has no prompt and ends with no
        // windows.
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(state.currentChatId, chatId);
        EXPECT_EQ(state.workspaceWindows.size(), c.shown.size());
        // Stops this case on a count mismatch, so the loop below never indexes past either list.
        if (state.workspaceWindows.size() != c.shown.size()) {
            continue;
        }
        for (qsizetype w = 0; w < c.shown.size(); ++w) {
            const WorkspaceWindow& window = state.workspaceWindows[w];
            const Shown& expected = c.shown[w];
            SCOPED_TRACE(expected.name.toStdString());
            EXPECT_EQ(window["name"].toString(), expected.name);
            EXPECT_EQ(window["status"].toString(), expected.status);
            // The window's response type is "error" exactly when its status is, and "text"
            // otherwise in these cases.
            EXPECT_EQ(window["responseType"].toString(), expected.status == "error" ? "error" : "text");
            const QStringList exchanges = window["exchanges"].toStringList();
            EXPECT_EQ(exchanges.size(), expected.exchanges.size());
            if (exchanges.size() != expected.exchanges.size()) {
                continue;
            }
            EXPECT_EQ(window["exchangeTypes"].toStringList().size(), exchanges.size());
            // The message is every exchange joined by a horizontal-rule separator, in the same
            // newest-first order.
            EXPECT_EQ(window["message"].toString(), exchanges.join("\n\n---\n\n"));
            for (qsizetype e = 0; e < exchanges.size(); ++e) {
                const auto& [question, answer] = expected.exchanges[e];
                const QString shown = exchanges[e];
                EXPECT_TRUE(shown.startsWith("**" + question + "**\n\n")) << shown.toStdString();
                if (!answer.isEmpty()) {
                    EXPECT_TRUE(shown.endsWith(answer)) << shown.toStdString();
                    continue;
                }
                // As the repair of interrupted rows writes them: the model's name (or that it is
                // not known), the time the row was stored, the zero-retention mark (never promised
                // for an unknown model), the error.
                EXPECT_EQ(window["exchangeTypes"].toStringList()[e], "error");
                // A window made for prompts without answer rows carries an empty model.
                const bool unknownModel = window["model"].toString().isEmpty();
                // Zero retention is only expected for a known model whose window is marked "safe".
                const bool zeroRetention = !unknownModel && window["privacyStatus"].toString() == "safe";
                EXPECT_TRUE(shown.endsWith(
                    (zeroRetention ? QString(" - ZDR \u2713") : QString(" - ZDR \u2717")) + interrupted))
                    << shown.toStdString();
                // The exchange begins with "**", the question, "**" and two newlines, which is the
                // question's length plus 6 characters; for "First" that skips 11 characters, and
                // the first line after that is the stamp.
                const QString stamp = shown.mid(question.size() + 6).section("\n", 0, 0);
                EXPECT_TRUE(stamp.startsWith(
                    unknownModel ? unknown + " - "
                                 : solvane::reopenFriendlyName(window["model"].toString()) + " - "))
                    << stamp.toStdString();
                // The stamp reads: a name, then hour:minute, then day-month-year, then the ZDR
                // mark.
                EXPECT_TRUE(
                    QRegularExpression("^.+ - \\d\\d:\\d\\d - \\d\\d-03-2026 - ZDR ").match(stamp).hasMatch())
                    << stamp.toStdString();
            }
        }
    }
}

TEST_F(LoadChatTest, OneWindowPerProviderNewestFirst) {
    auto& state = FFAppState::instance();
    // Two entries share one id; the expected name "GPT-4o mini" comes from the entry whose name is
    // not blank.
    state.aiModelList = {{{"id", "OpenAI/GPT-4o-mini"}, {"name", "  "}},
                         {{"id", "OpenAI/GPT-4o-mini"}, {"name", "GPT-4o mini"}}};
    const qint64 chatId = 1765700000123; // a real chat id: milliseconds since the epoch
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
    // The padded question shows trimmed as "**Q1**", and the media text "null" shows as an empty
    // media entry.
    answer(chatId, " Q1 ", "openai/gpt-4o", "stamp\n\nA1", "text", "null", "safe");
    // A text answer whose body starts with "Error:" makes grok's window status and response type
    // "error".
    answer(chatId, "Q2", "x-ai/grok-2", "stamp\n\nError: HTTP 500", "text");
    // The response type " IMAGE " comes back as "image", and the null privacy leaves the window's
    // privacy to the older row.
    answer(chatId, "Q3", "OpenAI/GPT-4o-mini", "stamp\n\npicture", " IMAGE ", "/m/p.png", QVariant());
    // Media made only of spaces shows as an empty entry.
    answer(chatId, "Q4", "Mistral", "stamp\n\nplain", "text", "   ");
    answer(chatId, "Q5", "x-ai/grok-2", "", "loading");
    QSignalSpy spy(&state, &FFAppState::changed);
    QCoro::waitFor(solvane::loadChatIntoWorkspace(chatId, 500));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.currentChatId, chatId);
    // Three windows at 1440: (1440 − 176) / 3 − 16 = 1264 / 3 − 16 ≈ 405.33.
    EXPECT_DOUBLE_EQ(state.windowWidth, (1440.0 - 176) / 3 - 16);
    const auto& w = state.workspaceWindows;
    ASSERT_EQ(w.size(), 3);

    EXPECT_EQ(w[0]["model"].toString(), "OpenAI/GPT-4o-mini");
    EXPECT_EQ(w[0]["name"].toString(), "GPT-4o mini");
    // Q1 was stored under openai/gpt-4o and Q3 under OpenAI/GPT-4o-mini, yet both land in one
    // window named after the newest row's model.
    EXPECT_EQ(w[0]["exchanges"].toStringList(),
              QStringList({"**Q3**\n\nstamp\n\npicture", "**Q1**\n\nstamp\n\nA1"}));
    EXPECT_EQ(w[0]["exchangeMedia"].toStringList(), QStringList({"/m/p.png", ""}));
    EXPECT_EQ(w[0]["exchangeTypes"].toStringList(), QStringList({"image", "text"}));
    EXPECT_EQ(w[0]["message"].toString(), "**Q3**\n\nstamp\n\npicture\n\n---\n\n**Q1**\n\nstamp\n\nA1");
    EXPECT_EQ(w[0]["status"].toString(), "done");
    EXPECT_EQ(w[0]["responseType"].toString(), "image");
    EXPECT_EQ(w[0]["mediaUrl"].toString(), "/m/p.png");
    EXPECT_EQ(w[0]["audioUrl"].toString(), "");
    EXPECT_EQ(w[0]["privacyStatus"].toString(), "safe"); // absent on the newest row
    EXPECT_FALSE(w[0].contains("docPath"));

    EXPECT_EQ(w[1]["model"].toString(), "x-ai/grok-2");
    EXPECT_EQ(w[1]["name"].toString(), "x-ai/grok-2");
    EXPECT_EQ(w[1]["status"].toString(), "error");
    EXPECT_EQ(w[1]["responseType"].toString(), "error");
    EXPECT_EQ(w[1]["privacyStatus"].toString(), "not_safe");

    EXPECT_EQ(w[2]["model"].toString(), "Mistral");
    EXPECT_EQ(w[2]["exchangeMedia"].toStringList(), QStringList({""}));
    EXPECT_EQ(w[2]["question"].toString(), "");
    EXPECT_EQ(w[2]["createdAt"].toString(), "");
}

// Chats opened one after the other end in that order: the windows of a long chat, made off the
// UI thread and ready after those of a short chat opened next, never replace the short chat's.
TEST_F(LoadChatTest, AChatOpenedLaterWinsOverALongerOneStillLoading) {
    auto& state = FFAppState::instance();
    const qint64 longChat = 8101;
    const qint64 shortChat = 8102;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, longChat));
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, shortChat));
    // 12 prompts × 16 models of 20000-character answers make this chat slow enough to build that
    // the short chat's load can finish first.
    const QString longAnswer = QStringLiteral("stamp\n\n") + QString(20000, QLatin1Char('x'));
    for (int e = 0; e < 12; ++e) {
        for (int m = 0; m < 16; ++m) {
            answer(longChat, QStringLiteral("Q%1").arg(e), QStringLiteral("provider%1/model").arg(m),
                   longAnswer);
        }
    }
    answer(shortChat, "Short", "openai/gpt-4o", "stamp\n\nShort answer");

    // Both tasks are started before either is awaited, and the later one is awaited first.
    QCoro::Task<> first = solvane::loadChatIntoWorkspace(longChat, 1440);
    QCoro::Task<> second = solvane::loadChatIntoWorkspace(shortChat, 1440);
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    // The chat opened last stays current even though the long chat's windows are ready afterwards.
    EXPECT_EQ(state.currentChatId, shortChat);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    EXPECT_EQ(state.workspaceWindows[0]["model"].toString(), "openai/gpt-4o");

    // A later chat with no complete answer is the one shown too: its answer is interrupted.
    const qint64 emptyChat = 8103;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, emptyChat));
    // No claim is held on this loading row, so the load shows it as interrupted rather than
    // leaving it loading.
    answer(emptyChat, "Still loading", "openai/gpt-4o", "", "loading");
    QCoro::Task<> again = solvane::loadChatIntoWorkspace(longChat, 1440);
    QCoro::Task<> interrupted = solvane::loadChatIntoWorkspace(emptyChat, 1440);
    QCoro::waitFor(std::move(interrupted));
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(state.currentChatId, emptyChat);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    // The single window is the empty chat's interrupted answer, not any window of the long chat.
    EXPECT_EQ(state.workspaceWindows[0]["status"].toString(), "error");
}

} // namespace
