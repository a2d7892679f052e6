// The send behind the send icon, against the local backend: the balance gate, the session key,
// the new chat with its project tag, the stored prompt with its attachments, the engine's
// windows; refusals keep what the user typed and attached.

#include "workspace_fixture.h"

#include "custom_code/actions/project_actions.h"
#include "custom_code/functions/model_slot_filters.h"
#include "custom_code/functions/workspace_records.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "openrouter_completions.h"

#include "notification_watch.h"

#include <QApplication>

using namespace solvane;
using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;

namespace {

const QString kInsufficient =
    QStringLiteral("Insufficient balance. Please add credits in your settings to submit prompts.");
const QString kNoKey = QStringLiteral("Your AI key isn't available right now. If you're on a team, ask your "
                                      "admin to check the team key and billing.");
const QString kMintFailed = QStringLiteral("Unable to initialize session. Please try again.");

class WorkspaceSendTest : public WorkspaceFixture {
protected:
    void selectPlatforms(const QStringList& titles) {
        for (const QString& title : titles) {
            tap(title);
        }
        ASSERT_EQ(FFAppState::instance().selectedPlatforms, titles);
    }
    bool allWindowsDone(int count) {
        return QTest::qWaitFor(
            [&] {
                const auto& windows = FFAppState::instance().workspaceWindows;
                if (windows.size() != count) {
                    return false;
                }
                for (const WorkspaceWindow& window : windows) {
                    if (window.value(QStringLiteral("status")).toString() != QStringLiteral("done")) {
                        return false;
                    }
                }
                return true;
            },
            8000);
    }
};

// A first send opens one chat tagged with the selected project, stores the prompt with the
// saved attachments and hands it to the engine; the field and the attachments empty once it
// started. A second send continues the chat.
TEST_F(WorkspaceSendTest, AFirstSendOpensATaggedChatStoresThePromptAndStreamsThreeAnswers) {
    openWorkspace({});
    await(createProject(QStringLiteral("Atlas")));
    const int atlas = await(loadProfileProjects()).front().value(QStringLiteral("id")).toInt();
    FFAppState::instance().currentProjectId = atlas;
    selectPlatforms({QStringLiteral("Claude"), QStringLiteral("Gemini"), QStringLiteral("ChatGpt")});
    page()->model()->uploadedFilePath = {
        FFUploadedFile(QStringLiteral("brief.txt"), QByteArray("Compare in one line."), std::nullopt,
                       std::nullopt, std::nullopt, QStringLiteral("brief.txt")),
        FFUploadedFile(QStringLiteral("pic.png"), QByteArray("\x89PNG not really"), std::nullopt,
                       std::nullopt, std::nullopt, QStringLiteral("pic.png"))};

    typePrompt(QStringLiteral("Which is best?"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    send();
    ASSERT_TRUE(sendEnded());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const qint64 chatId = FFAppState::instance().currentChatId;
    EXPECT_GE(chatId, before);
    EXPECT_LE(chatId, after);
    const auto chats = rows(QStringLiteral("SELECT id, title, project_id FROM chats"));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0][0].toLongLong(), chatId);
    EXPECT_EQ(chats[0][2].toInt(), atlas);
    const auto prompts = rows(QStringLiteral("SELECT id, chat_id, prompt_text, media_paths FROM prompts"));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0][2].toString(), QStringLiteral("Which is best?"));
    const QStringList paths = prompts[0][3].toString().split(QLatin1Char('\n'));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_TRUE(paths[0].endsWith(QStringLiteral("solvane_documents/brief.txt"))) << paths[0].toStdString();
    EXPECT_TRUE(paths[1].endsWith(QStringLiteral("solvane_images/pic.png"))) << paths[1].toStdString();
    EXPECT_EQ(FFAppState::instance().lastPromptId, prompts[0][0].toInt());
    EXPECT_TRUE(promptField()->toPlainText().isEmpty());
    EXPECT_TRUE(page()->model()->uploadedFilePath.isEmpty());
    EXPECT_FALSE(page()->promptBar()->thumbnailRow()->isVisible());
    EXPECT_EQ(page()->model()->sidebarProjects.size(), 1); // reloaded for the new chat
    // The user had no key yet: one was minted on the way.
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Initializing session...")});

    ASSERT_TRUE(allWindowsDone(3));
    EXPECT_EQ(page()->strip()->windows().size(), 3);
    for (const WorkspaceWindow& window : FFAppState::instance().workspaceWindows) {
        EXPECT_FALSE(window.value(QStringLiteral("exchanges")).toStringList().isEmpty());
    }

    // A prompt of blanks only is sent too, in the same chat, whose tag stays.
    FFAppState::instance().currentProjectId = 0;
    typePrompt(QStringLiteral("   "));
    send();
    ASSERT_TRUE(sendEnded());
    EXPECT_EQ(FFAppState::instance().currentChatId, chatId);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM chats"))[0][0].toInt(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT project_id FROM chats"))[0][0].toInt(), atlas);
    const auto second = rows(QStringLiteral("SELECT prompt_text, media_paths FROM prompts ORDER BY id"));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1][0].toString(), QStringLiteral("   "));
    EXPECT_EQ(second[1][1].toString(), QString());
    ASSERT_TRUE(allWindowsDone(3));

    // An empty field does nothing at all.
    const size_t keyCalls = callsTo("getDecryptedSessionKey");
    promptField()->clear();
    send();
    EXPECT_EQ(page()->model()->sendStatus, MultiPromptWorkspaceModel::kIdle);
    QTest::qWait(50);
    EXPECT_EQ(callsTo("getDecryptedSessionKey"), keyCalls);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM prompts"))[0][0].toInt(), 2);
}

// Nothing but the windows' looks shows that answers came: a screen reader is told which models
// answered and how many answers are in, as they arrive, without the focus leaving the prompt.
TEST_F(WorkspaceSendTest, TheArrivingAnswersAreSaidWithTheirModelsAndHowManyAreIn) {
    openWorkspace({});
    selectPlatforms({QStringLiteral("Claude"), QStringLiteral("Gemini")});
    typePrompt(QStringLiteral("Which is best?"));
    NotificationWatch watch;
    send();
    ASSERT_TRUE(sendEnded());
    ASSERT_TRUE(allWindowsDone(2));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return watch.said().contains(QStringLiteral("All 2 answers are in.")); }, 8000))
        << watch.shown().join(QStringLiteral(" | ")).toStdString();
    const QString said = watch.said();
    for (const WorkspaceWindow& window : FFAppState::instance().workspaceWindows) {
        const QString name = window.value(QStringLiteral("name")).toString();
        ASSERT_FALSE(name.isEmpty());
        EXPECT_TRUE(said.contains(name)) << name.toStdString() << " not in: " << said.toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), promptField()) << "the focus stays where the person typed";
}

// Answers that arrive within a few milliseconds of each other (the first send after sign-in) are
// all named, in one announcement that is not replaced before it is read; a later send to one of
// the models shown counts that send's answer alone.
TEST_F(WorkspaceSendTest, AnswersArrivingTogetherAreAllNamedAndEachSendCountsItsOwn) {
    openWorkspace({});
    MultiPromptWorkspaceWidget::setArrivalGatherForTests(std::chrono::milliseconds(1500));
    setFFAnnounceHoldForTests(std::chrono::milliseconds(200));
    const QStringList names{QStringLiteral("OpenAI: GPT-4o"), QStringLiteral("Anthropic: Claude Sonnet"),
                            QStringLiteral("Google: Gemini Flash")};
    FFAppState& state = FFAppState::instance();
    const auto windows = [&](const QStringList& statuses) {
        QList<WorkspaceWindow> list;
        for (int i = 0; i < names.size(); ++i) {
            list << WorkspaceWindow{{QStringLiteral("model"), QStringLiteral("model/%1").arg(i)},
                                    {QStringLiteral("name"), names.at(i)},
                                    {QStringLiteral("status"), statuses.at(i)},
                                    {QStringLiteral("responseType"), QStringLiteral("text")}};
        }
        state.update([&] { state.workspaceWindows = list; });
    };
    const QString thinking = QStringLiteral("thinking");
    const QString done = QStringLiteral("done");
    NotificationWatch watch;
    windows({thinking, thinking, thinking});
    // One after the other, about 20 ms apart.
    windows({done, thinking, thinking});
    QTest::qWait(20);
    windows({done, done, thinking});
    QTest::qWait(20);
    windows({done, done, done});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.shown().isEmpty(); }, 5000));
    QTest::qWait(400);
    ASSERT_EQ(watch.shown().size(), 1) << watch.shown().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(watch.shown().first(), QStringLiteral("Answers from OpenAI: GPT-4o, Anthropic: Claude Sonnet, "
                                                    "Google: Gemini Flash arrived. All 3 answers are in."));

    // A send to Claude alone, the other two windows still shown.
    watch.clear();
    windows({done, thinking, done});
    windows({done, done, done});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.shown().isEmpty(); }, 5000));
    EXPECT_EQ(watch.shown(), QStringList{QStringLiteral("Answer from Anthropic: Claude Sonnet arrived.")});
    MultiPromptWorkspaceWidget::setArrivalGatherForTests(std::chrono::milliseconds(250));
    setFFAnnounceHoldForTests(std::chrono::milliseconds(1000));
}

// Every platform picked: sixteen calls, one per model in slot order, each with its own window
// on the page, answered there and stored.
TEST_F(WorkspaceSendTest, ASendToAllSixteenPlatformsAnswersAndStoresEveryModel) {
    openWorkspace({});
    QStringList platforms;
    for (const ModelSlot& slot : modelSlots()) {
        platforms << QString::fromLatin1(slot.platform);
    }
    selectPlatforms(platforms);
    const QStringList models = filterEnabledModels(FFAppState::instance().selectedModels, platforms);
    ASSERT_EQ(models.size(), 16);
    QSet<QString> providers;
    for (const QString& model : models) {
        providers.insert(platformOf(model));
    }
    ASSERT_EQ(providers.size(), 16) << models.join(' ').toStdString();

    typePrompt(QStringLiteral("Name one star."));
    send();
    ASSERT_TRUE(sendEnded());
    ASSERT_TRUE(allWindowsDone(16));

    // One request per model.
    QStringList asked;
    for (const auto& request : backend.server().requestsTo(local_backend::kChatCompletionsPath)) {
        asked << QString::fromStdString(nlohmann::json::parse(request.body)["model"].get<std::string>());
    }
    asked.sort();
    QStringList expected = models;
    expected.sort();
    EXPECT_EQ(asked, expected);

    // Window i is model i's, with its answer, and drawn on the page as a window of its own.
    const auto& windows = FFAppState::instance().workspaceWindows;
    const QList<PromptWindowWidget*> shown = page()->strip()->windows();
    ASSERT_EQ(shown.size(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(models[i].toStdString());
        EXPECT_EQ(windows[i].value(QStringLiteral("model")).toString(), models[i]);
        EXPECT_EQ(windows[i].value(QStringLiteral("responseType")).toString(), QStringLiteral("text"));
        const QStringList exchanges = windows[i].value(QStringLiteral("exchanges")).toStringList();
        ASSERT_EQ(exchanges.size(), 1);
        EXPECT_TRUE(exchanges[0].startsWith(QStringLiteral("**Name one star.**\n\n")))
            << exchanges[0].toStdString();
        EXPECT_EQ(shown[i]->inputs().name, windows[i].value(QStringLiteral("name")).toString());
        EXPECT_EQ(shown[i]->inputs().exchanges.value_or(QStringList()), exchanges);
    }

    // Stored: each model's answer once, complete, with the usage it cost (a window shows its
    // answer before the row is written).
    ASSERT_TRUE(QTest::qWaitFor([] { return runningModelCalls() == 0; }, 8000));
    const auto stored =
        rows(QStringLiteral("SELECT model_name, status, response_text FROM ai_responses ORDER BY id"));
    ASSERT_EQ(stored.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(stored[i][0].toString(), models[i]);
        EXPECT_EQ(stored[i][1].toString(), QStringLiteral("success"));
        EXPECT_EQ(windows[i].value(QStringLiteral("exchanges")).toStringList().value(0),
                  QStringLiteral("**Name one star.**\n\n") + stored[i][2].toString());
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(DISTINCT model_id) FROM usage_log"))[0][0].toInt(), 16);
}

// A refused send leaves the prompt in the field and the attachments in place, and the next
// send may start at once.
TEST_F(WorkspaceSendTest, ARefusedSendKeepsThePromptAndTheAttachments) {
    struct Case {
        const char* name;
        User user;
        std::vector<std::pair<std::string, ScriptedReply>> scripts;
        QStringList notices;
        QString keyAfter;
        std::vector<std::pair<std::string, size_t>> calls;
    };
    const std::vector<Case> cases = {
        {"no credit and no company",
         {0, "", "corp_admin"},
         {},
         {kInsufficient},
         QStringLiteral(""),
         {{"mintProvisionedKey", 0}, {"getDecryptedSessionKey", 0}}},
        {"minting fails",
         {5, "", "corp_admin"},
         {{"mintProvisionedKey",
           ScriptedReply::json(500, {{"error", {{"status", "INTERNAL"}, {"message", "x"}}}})}},
         {kMintFailed, kNoKey},
         QStringLiteral(""),
         {{"mintProvisionedKey", 1}, {"getDecryptedSessionKey", 1}}},
        {"no session key",
         {5, "", "corp_admin"},
         {{"getDecryptedSessionKey", ScriptedReply::json(200, {{"result", {{"apiKey", ""}}}})}},
         {QStringLiteral("Initializing session..."), kNoKey},
         QStringLiteral(""), // the empty key text counts as none
         {{"mintProvisionedKey", 1}, {"getDecryptedSessionKey", 1}}},
        {"company without a vault",
         {0, "solvane.ae", "corp_admin"},
         {},
         {kNoKey},
         QStringLiteral(""),
         {{"getMyCompanyVault", 1}, {"getDecryptedSessionKey", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFAppState::instance().resetToDefaultsForTests();
        openWorkspace(c.user);
        FFAppState::instance().apiKey.clear();
        for (const auto& [function, reply] : c.scripts) {
            backend.server().script(functionPath(function), {reply});
        }
        std::map<std::string, size_t> callsBefore;
        for (const auto& [function, count] : c.calls) {
            callsBefore[function] = callsTo(function);
        }
        selectPlatforms({QStringLiteral("Claude")});
        const FFUploadedFile file(QStringLiteral("a.txt"), QByteArray("a"));
        page()->model()->uploadedFilePath = {file};
        notices.notices.clear();
        typePrompt(QStringLiteral("Keep this"));
        send();
        ASSERT_TRUE(sendEnded());

        EXPECT_EQ(noticeTexts(), c.notices);
        EXPECT_EQ(promptField()->toPlainText(), QStringLiteral("Keep this"));
        EXPECT_EQ(page()->model()->uploadedFilePath, QList<FFUploadedFile>{file});
        EXPECT_EQ(page()->promptBar()->thumbnails().size(), 1);
        EXPECT_EQ(FFAppState::instance().apiKey, c.keyAfter);
        for (const auto& [function, count] : c.calls) {
            EXPECT_EQ(callsTo(function) - callsBefore[function], count) << function;
        }
        EXPECT_EQ(FFAppState::instance().currentChatId, 0);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM prompts"))[0][0].toInt(), 0);
        EXPECT_TRUE(FFAppState::instance().workspaceWindows.isEmpty());
        for (const auto& [function, reply] : c.scripts) {
            backend.server().clearScript(functionPath(function));
        }
        await(authManager().signOut());
        app.reset();
    }
}

// After a failed session-key call the key text is "null": the next send asks only for the
// session key, and once the company has a vault the send goes through. A company member with
// no credit of their own sends.
TEST_F(WorkspaceSendTest, AfterAFailedKeyCallTheNextSendAsksOnlyForTheSessionKey) {
    openWorkspace({0, "solvane.ae", "corp_member"});
    selectPlatforms({QStringLiteral("Claude")});
    FFAppState::instance().apiKey.clear();
    backend.server().script(
        functionPath("getDecryptedSessionKey"),
        {ScriptedReply::json(503, {{"error", {{"status", "UNAVAILABLE"}, {"message", "x"}}}})});
    typePrompt(QStringLiteral("First"));
    send();
    ASSERT_TRUE(sendEnded());
    EXPECT_EQ(noticeTexts(), QStringList{kNoKey});
    EXPECT_EQ(FFAppState::instance().apiKey, QStringLiteral("null"));
    EXPECT_EQ(callsTo("getMyCompanyVault"), 1u);

    std::string companyKey;
    {
        std::lock_guard lock(backend.state().mutex);
        companyKey = backend.state().issueOpenRouterKey("company:solvane.ae");
        backend.state().companyVaults["solvane.ae"] = companyKey;
    }
    send();
    ASSERT_TRUE(sendEnded());
    EXPECT_EQ(callsTo("getMyCompanyVault"), 1u);
    EXPECT_EQ(callsTo("getDecryptedSessionKey"), 2u);
    EXPECT_EQ(FFAppState::instance().apiKey, QString::fromStdString(companyKey));
    EXPECT_EQ(rows(QStringLiteral("SELECT prompt_text FROM prompts"))[0][0].toString(),
              QStringLiteral("First"));
    EXPECT_TRUE(promptField()->toPlainText().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([] { return FFAppState::instance().workspaceWindows.size() == 1; }, 5000));
}

// While a send is starting a second tap does nothing; files attached after the send took its
// attachments wait for the next send instead of being dropped.
TEST_F(WorkspaceSendTest, ASecondTapWhileStartingIsIgnoredAndLateAttachmentsWaitForTheNextSend) {
    openWorkspace({});
    selectPlatforms({QStringLiteral("Claude"), QStringLiteral("Gemini"), QStringLiteral("ChatGpt")});
    EngineTimings slow = EngineTimings::waitsScaledDown(100);
    slow.requestStagger = std::chrono::milliseconds(400); // the engine takes a while to start all three
    setEngineTimings(slow);
    backend.server().script(functionPath("getDecryptedSessionKey"),
                            {ScriptedReply::useHandler(std::chrono::milliseconds(300))});
    const FFUploadedFile early(QStringLiteral("early.txt"), QByteArray("early"));
    page()->model()->uploadedFilePath = {early};
    typePrompt(QStringLiteral("Go"));
    send();
    EXPECT_EQ(page()->model()->sendStatus, MultiPromptWorkspaceModel::kThinking);
    EXPECT_TRUE(page()->promptBar()->sending());
    EXPECT_EQ(page()->promptBar()->sendButton()->accessibleName(), QStringLiteral("Sending"));
    send(); // ignored
    // The engine has published its windows: the send has taken its attachments by now.
    ASSERT_TRUE(QTest::qWaitFor([] { return FFAppState::instance().workspaceWindows.size() == 3; }, 5000));
    picked = {writeFile(QStringLiteral("late.txt"), "late")};
    tap(QStringLiteral("Attach files"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->model()->uploadedFilePath.size() == 2; }, 5000));
    EXPECT_EQ(page()->model()->sendStatus, MultiPromptWorkspaceModel::kThinking);
    ASSERT_TRUE(sendEnded());

    EXPECT_EQ(callsTo("getDecryptedSessionKey"), 1u);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM prompts"))[0][0].toInt(), 1);
    const QString media = rows(QStringLiteral("SELECT media_paths FROM prompts"))[0][0].toString();
    EXPECT_TRUE(media.endsWith(QStringLiteral("early.txt"))) << media.toStdString();
    ASSERT_EQ(page()->model()->uploadedFilePath.size(), 1);
    EXPECT_EQ(page()->model()->uploadedFilePath.front().originalFilename(), QStringLiteral("late.txt"));
    EXPECT_EQ(page()->promptBar()->thumbnails().size(), 1);
}

} // namespace
