// The history walk: a signed-in user with one stored chat opens the chat history, finds the
// chat by typing in the search, stars it, renames it, exports it to PDF, reopens it in the
// workspace, comes back and deletes it after confirming. A screen reader's user stars it and
// switches the filters with the accessibility actions alone.

#include "journey_support.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/history_card/history_card_widget.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/chat_history/chat_history_widget.h"

#include <QAccessible>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <qcoro/qcorotask.h>

namespace solvane::journey {
namespace {

constexpr qint64 kChatId = 1765700000123;

// Runs a store step to its end inside the walk (the program's own event loop keeps running).
::testing::AssertionResult runStore(QCoro::Task<> task) {
    bool done = false;
    QString failure;
    auto wrapper = [](QCoro::Task<> t, bool& finished, QString& error) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        finished = true;
    };
    QCoro::Task<> running = wrapper(std::move(task), done, failure);
    if (!QTest::qWaitFor([&] { return done; }, kPatience)) {
        return ::testing::AssertionFailure() << "the store step did not end";
    }
    if (!failure.isEmpty()) {
        return ::testing::AssertionFailure() << failure.toStdString();
    }
    return ::testing::AssertionSuccess();
}

// One earlier chat of the user, with a question and an answer, in the user's own database.
QCoro::Task<> storeChat() {
    SQLiteManager& store = SQLiteManager::instance();
    co_await store.createChat(kChatId);
    co_await store.updateChatTitle(kChatId, QStringLiteral("Budget 2026 for the Dubai office"));
    const qint64 promptId =
        co_await store.savePrompt(kChatId, QString(), QStringLiteral("Draft the office budget for 2026"));
    co_await store.saveAiResponse(promptId, kChatId, QStringLiteral("openai/gpt-4o"), QStringLiteral("safe"));
    co_await store.updateAiResponse(
        promptId, QStringLiteral("openai/gpt-4o"), QStringLiteral("Rent 120000 AED, salaries 480000 AED."),
        QStringLiteral("done"), QStringLiteral("safe"), QStringLiteral("text"), QString());
}

QCoro::Task<qint64> countRows(QString sql) {
    auto rows = co_await SQLiteManager::database()->query(sql);
    co_return rows.at(0).values().at(0).toLongLong();
}

TEST_F(JourneyTest, FindStarRenameExportReopenAndDeleteAChat) {
    ASSERT_TRUE(startProgram());
    const JourneyUser mona = newUser();
    ASSERT_TRUE(signUpAndVerify(mona));
    ASSERT_TRUE(runStore(storeChat()));

    // The history lists the chat; typing finds it without any other step.
    router()->go(routeLocation(QStringLiteral("ChatHistory")));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/chatHistory")));
    auto* history = waitForPage<ChatHistoryWidget>();
    ASSERT_TRUE(history);
    ASSERT_TRUE(type(QStringLiteral("Search chats"), QStringLiteral("dubai")));
    const QString cardName = QStringLiteral("historyCard_") + QString::number(kChatId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().size() == 1 && waitFor(cardName) != nullptr; },
                                kPatience));
    ASSERT_TRUE(type(QStringLiteral("Search chats"), QStringLiteral("no such chat")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().empty(); }, kPatience));
    ASSERT_TRUE(type(QStringLiteral("Search chats"), QStringLiteral("DUBAI")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().size() == 1; }, kPatience));

    // Star it: the starred filter then lists it.
    ASSERT_TRUE(click(QStringLiteral("historyCardStar")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return history->chats().size() == 1 && history->chats()[0].isStarred == 1; }, kPatience));
    ASSERT_TRUE(click(QStringLiteral("historyAllChip")));

    // Rename it: the dialog starts with the title, the list shows the new one.
    ASSERT_TRUE(click(QStringLiteral("historyCardRename")));
    auto* field = waitFor(QStringLiteral("84mj38o4"));
    ASSERT_TRUE(field);
    EXPECT_EQ(qobject_cast<QLineEdit*>(field)->text(), QStringLiteral("Budget 2026 for the Dubai office"));
    ASSERT_TRUE(type(QStringLiteral("84mj38o4"), QStringLiteral("Dubai budget, final")));
    ASSERT_TRUE(click(QStringLiteral("7zfyrlm1")));
    const bool renamed = QTest::qWaitFor(
        [&] { return history->chats().size() == 1 && history->chats()[0].title == "Dubai budget, final"; },
        kPatience);
    ASSERT_TRUE(renamed) << (history->chats().empty() ? std::string("no chats")
                                                      : history->chats()[0].title.toStdString())
                         << " dialog: " << (find(QStringLiteral("84mj38o4")) != nullptr)
                         << " log: " << log.lines().join(QLatin1Char('\n')).toStdString();

    // Export: the notice, and the file with the chat's text.
    ASSERT_TRUE(click(QStringLiteral("efpnt5x8")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("PDFs exported successfully into SOLVANE Prompt PDFs!")));
    const QString folder =
        home.filePath(QStringLiteral("Documents/SOLVANE Prompt PDFs/Dubai budget_ final - solvane"));
    QStringList pdfs;
    for (QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        pdfs << it.next();
    }
    ASSERT_FALSE(pdfs.isEmpty()) << folder.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {pdfs.front(), QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(kPatience));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // pdftotext reads "ffi" back as its ligature: compare words without one.
        EXPECT_TRUE(text.contains(QStringLiteral("budget for 2026"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Rent 120000 AED"))) << text.toStdString();
    }

    // Reopen it: the workspace gets its window and makes it the current chat.
    ASSERT_TRUE(click(QStringLiteral("a8eudo4w")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return router()->location() == QStringLiteral("/multiPromptWorkspace"); }, kPatience));
    FFAppState& state = FFAppState::instance();
    EXPECT_EQ(state.currentChatId, kChatId);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    EXPECT_EQ(state.workspaceWindows[0].value(QStringLiteral("model")).toString(),
              QStringLiteral("openai/gpt-4o"));

    // Back in the history, delete it: "No" keeps it, "Yes" removes it with everything it had,
    // and the workspace no longer points at it.
    router()->go(routeLocation(QStringLiteral("ChatHistory")));
    history = waitForPage<ChatHistoryWidget>();
    ASSERT_TRUE(history);
    ASSERT_TRUE(click(QStringLiteral("historyCardDelete")));
    ASSERT_TRUE(click(QStringLiteral("No")));
    ASSERT_TRUE(click(QStringLiteral("historyCardDelete")));
    ASSERT_TRUE(click(QStringLiteral("Yes")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return history->chats().empty() && history->loadsFinished() > 0; }, kPatience));
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_TRUE(state.workspaceWindows.isEmpty());
    qint64 prompts = -1;
    auto readPrompts = [&]() -> QCoro::Task<> {
        prompts =
            co_await countRows(QStringLiteral("SELECT count(*) FROM prompts WHERE chat_id = 1765700000123;"));
    };
    ASSERT_TRUE(runStore(readPrompts()));
    EXPECT_EQ(prompts, 0);
    // The exported PDFs are the user's own files: they stay.
    EXPECT_TRUE(QFileInfo::exists(pdfs.front()));
}

// The checkable control named `objectName` among the tap areas of the page.
FFTapArea* tapArea(QWidget* page, const QString& objectName) {
    for (auto* area : page->findChildren<FFTapArea*>()) {
        if (area->objectName() == objectName && area->isVisible()) {
            return area;
        }
    }
    return nullptr;
}

bool readsChecked(QWidget* widget) {
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return iface && iface->state().checkable && iface->state().checked;
}

void act(QWidget* widget, const QString& action) {
    QAccessibleInterface* iface = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    ASSERT_TRUE(iface && iface->actionInterface());
    iface->actionInterface()->doAction(action);
}

// A screen reader's user stars the chat and switches the filters with the accessibility actions
// (press and toggle): each one stores what it shows, and the two filters never read checked at once.
TEST_F(JourneyTest, TheStarAndTheFiltersActThroughTheAccessibilityActions) {
    ASSERT_TRUE(startProgram());
    const JourneyUser nadia = newUser();
    ASSERT_TRUE(signUpAndVerify(nadia));
    ASSERT_TRUE(runStore(storeChat()));
    router()->go(routeLocation(QStringLiteral("ChatHistory")));
    auto* history = waitForPage<ChatHistoryWidget>();
    ASSERT_TRUE(history);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().size() == 1; }, kPatience));

    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    for (const QString& action : {toggle, press, toggle}) {
        SCOPED_TRACE("star, " + action.toStdString());
        const bool before = history->chats()[0].isStarred == 1;
        ASSERT_TRUE(waitFor(QStringLiteral("historyCardStar")));
        EXPECT_EQ(readsChecked(tapArea(history, QStringLiteral("historyCardStar"))), before);
        act(tapArea(history, QStringLiteral("historyCardStar")), action);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return history->chats().size() == 1 && (history->chats()[0].isStarred == 1) != before; },
            kPatience))
            << "the star was stored";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return readsChecked(tapArea(history, QStringLiteral("historyCardStar"))) != before; },
            kPatience));
    }
    // Starred now: the starred filter lists it; after one more star it lists nothing.
    act(tapArea(history, QStringLiteral("historyCardStar")), press);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return history->chats().size() == 1 && history->chats()[0].isStarred == 0; }, kPatience));

    const struct {
        const char* chip;
        QString action;
        bool starredOnly;
    } steps[] = {{"mvqzd5ks", toggle, true},       {"mvqzd5ks", toggle, true},
                 {"historyAllChip", press, false}, {"historyAllChip", toggle, false},
                 {"mvqzd5ks", press, true},        {"historyAllChip", toggle, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.chip) + ", " + step.action.toStdString());
        act(tapArea(history, QString::fromLatin1(step.chip)), step.action);
        const std::size_t listed = step.starredOnly ? 0 : 1;
        ASSERT_TRUE(QTest::qWaitFor([&] { return history->chats().size() == listed; }, kPatience))
            << "the filter ran";
        EXPECT_EQ(readsChecked(tapArea(history, QStringLiteral("mvqzd5ks"))), step.starredOnly);
        EXPECT_EQ(readsChecked(tapArea(history, QStringLiteral("historyAllChip"))), !step.starredOnly);
    }
}

} // namespace
} // namespace solvane::journey
