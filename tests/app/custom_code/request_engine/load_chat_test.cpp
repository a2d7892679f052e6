#include "engine_fixture.h"

#include "custom_code/actions/load_chat_into_workspace.h"

#include <QSignalSpy>

using namespace engine_test;

namespace {

class LoadChatTest : public EngineFixture {
protected:
    // Stores one answer (in order of the calls) for a new prompt of the chat.
    void answer(qint64 chatId, const QString& prompt, const QString& model, const QVariant& text,
                const QVariant& type = "text", const QVariant& media = QVariant(),
                const QVariant& privacy = "not_safe") {
        const qint64 promptId =
            QCoro::waitFor(solvane::sqlite_queries::savePrompt(db, chatId, QString(), prompt));
        exec("INSERT INTO ai_responses (prompt_id, chat_id, model_name, response_text, response_type, "
             "media_url, "
             "privacy_status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, datetime('2026-01-01', ? || ' "
             "seconds'))",
             {promptId, chatId, model, text, type, media, privacy, ++clock});
    }
    int clock = 0;
};

TEST_F(LoadChatTest, NothingToShowChangesNothing) {
    auto& state = FFAppState::instance();
    WorkspaceWindow previous;
    previous["model"] = "kept";
    state.workspaceWindows = {previous};
    state.currentChatId = 5;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, 8001));
    answer(8001, "Still loading", "openai/gpt-4o", "", "loading");
    QSignalSpy spy(&state, &FFAppState::changed);
    QCoro::waitFor(solvane::loadChatIntoWorkspace(0, 1440));
    QCoro::waitFor(solvane::loadChatIntoWorkspace(8001, 1440));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(state.currentChatId, 5);
    EXPECT_EQ(state.workspaceWindows.value(0).value("model").toString(), "kept");
}

TEST_F(LoadChatTest, OneWindowPerProviderNewestFirst) {
    auto& state = FFAppState::instance();
    state.aiModelList = {{{"id", "OpenAI/GPT-4o-mini"}, {"name", "  "}},
                         {{"id", "OpenAI/GPT-4o-mini"}, {"name", "GPT-4o mini"}}};
    const qint64 chatId = 1765700000123; // a real chat id: milliseconds since the epoch
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, chatId));
    answer(chatId, " Q1 ", "openai/gpt-4o", "stamp\n\nA1", "text", "null", "safe");
    answer(chatId, "Q2", "x-ai/grok-2", "stamp\n\nError: HTTP 500", "text");
    answer(chatId, "Q3", "OpenAI/GPT-4o-mini", "stamp\n\npicture", " IMAGE ", "/m/p.png", QVariant());
    answer(chatId, "Q4", "Mistral", "stamp\n\nplain", "text", "   ");
    answer(chatId, "Q5", "x-ai/grok-2", "", "loading");
    QSignalSpy spy(&state, &FFAppState::changed);
    QCoro::waitFor(solvane::loadChatIntoWorkspace(chatId, 500));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(state.currentChatId, chatId);
    EXPECT_DOUBLE_EQ(state.windowWidth, (1440.0 - 176) / 3 - 16);
    const auto& w = state.workspaceWindows;
    ASSERT_EQ(w.size(), 3);

    EXPECT_EQ(w[0]["model"].toString(), "OpenAI/GPT-4o-mini");
    EXPECT_EQ(w[0]["name"].toString(), "GPT-4o mini");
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
// Its answer rows are read all the same; a chat with nothing to show changes nothing.
TEST_F(LoadChatTest, AChatOpenedLaterWinsOverALongerOneStillLoading) {
    auto& state = FFAppState::instance();
    const qint64 longChat = 8101;
    const qint64 shortChat = 8102;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, longChat));
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, shortChat));
    const QString longAnswer = QStringLiteral("stamp\n\n") + QString(20000, QLatin1Char('x'));
    for (int e = 0; e < 12; ++e) {
        for (int m = 0; m < 16; ++m) {
            answer(longChat, QStringLiteral("Q%1").arg(e), QStringLiteral("provider%1/model").arg(m),
                   longAnswer);
        }
    }
    answer(shortChat, "Short", "openai/gpt-4o", "stamp\n\nShort answer");

    QCoro::Task<> first = solvane::loadChatIntoWorkspace(longChat, 1440);
    QCoro::Task<> second = solvane::loadChatIntoWorkspace(shortChat, 1440);
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(state.currentChatId, shortChat);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    EXPECT_EQ(state.workspaceWindows[0]["model"].toString(), "openai/gpt-4o");

    // A later chat with no complete answer leaves the earlier one shown, as before.
    const qint64 emptyChat = 8103;
    QCoro::waitFor(solvane::sqlite_queries::createChat(db, emptyChat));
    answer(emptyChat, "Still loading", "openai/gpt-4o", "", "loading");
    QCoro::Task<> again = solvane::loadChatIntoWorkspace(longChat, 1440);
    QCoro::Task<> nothing = solvane::loadChatIntoWorkspace(emptyChat, 1440);
    QCoro::waitFor(std::move(nothing));
    QCoro::waitFor(std::move(again));
    EXPECT_EQ(state.currentChatId, longChat);
    EXPECT_EQ(state.workspaceWindows.size(), 16);
}

} // namespace
