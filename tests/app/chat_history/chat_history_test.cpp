// The chat history page as a person uses it: the real page in a window with the router, the
// local database of a temporary user folder, controls found by their text id or accessible
// name and used by clicking and typing.

#include "await_task.h"
#include "screen_driver.h"

#include "app_state.h"
#include "auth/auth_util.h"
#include "auth/notice_sink.h"
#include "backend/sqlite/sqlite_manager.h"
#include "backend/sqlite/sqlite_queries.h"
#include "components/history_card/history_card_widget.h"
#include "components/rename_chat_dialog/rename_chat_dialog_widget.h"
#include "custom_code/actions/delete_chat.h"
#include "custom_code/actions/load_chat_into_workspace.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_lazy_list.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/chat_history/chat_history_widget.h"

#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using solvane::testing::stubRoute;
using store_test::awaitTask;

namespace {

// Drives the real history page through ScreenDriver's window and router, over a database in a
// temporary application-data folder, with a temporary documents folder for exported files. Every
// piece of global state the page touches (folder overrides, notice sink, animation scale,
// language, app state, manager) is set in SetUp and put back in TearDown, so no test leaks into
// the next.
class ChatHistoryTest : public ::testing::Test, protected solvane::testing::ScreenDriver {
protected:
    void SetUp() override {
        ASSERT_TRUE(appData.isValid());
        ASSERT_TRUE(documents.isValid());
        // The folder overrides have to be in place before the reset and initialize, so the
        // database file is created in the temporary folder.
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        solvane::KnownFolders::setDocumentsOverride(documents.path());
        SQLiteManager::resetForTests();
        awaitTask(SQLiteManager::initialize());
        db = SQLiteManager::database();
        // Notices the page raises are recorded, so tests can assert on their texts.
        solvane::setNoticeSink(&notices);
        // Animations run at a hundredth of their length, so transitions end well within the waits'
        // timeouts.
        solvane::setAnimationTimeScale(0.01);
        // English is applied so that expected texts such as "Untitled Chat" and the notice
        // prefixes match.
        solvane::applyLanguage(createLocale(QStringLiteral("en")));
        FFAppState& state = FFAppState::instance();
        // The workspace state is cleared because the delete and open tests check what happens to
        // it.
        state.workspaceWindows.clear();
        state.currentChatId = 0;

        // The notifier gets a user and drops the splash image, so the router shows pages rather
        // than the splash.
        notifier.update(SolvaneFirebaseUser());
        notifier.stopShowingSplashImage();
        // The pages the history opens (workspace, settings) and the first route are stand-ins.
        std::vector<FFRoute> routes;
        routes.push_back(stubRoute(QStringLiteral("_initialize"), QStringLiteral("/")));
        // ChatHistory is the only route that builds a real page; the stubs only make the other
        // locations reachable, so tests can check location and depth.
        routes.emplace_back(QStringLiteral("ChatHistory"), QStringLiteral("/chatHistory"),
                            [](const FFParameters&) { return pageOf<ChatHistoryWidget>(); });
        for (const char* name : {"MultiPromptWorkspace", "UserProfile"}) {
            routes.push_back(stubRoute(QString::fromLatin1(name)));
        }
        // The window is 1280 by 800, which sets how many cards fit in view.
        ASSERT_TRUE(showRouter(notifier, std::move(routes), QSize(1280, 800)));
    }

    void TearDown() override {
        // The router is closed first, before the database is touched in any way, so the page is
        // gone by the time the manager is reset; db.reset drops the fixture's share of the
        // connection before that reset.
        closeRouter();
        solvane::setNoticeSink(nullptr);
        solvane::setAnimationTimeScale(1.0);
        solvane::applyLanguage(createLocale(QStringLiteral("en")));
        FFAppState::instance().workspaceWindows.clear();
        FFAppState::instance().currentChatId = 0;
        db.reset();
        SQLiteManager::resetForTests();
        solvane::KnownFolders::setApplicationDataOverride(QString());
        solvane::KnownFolders::setDocumentsOverride(QString());
    }

    void exec(const QString& sql, const QVariantList& params = {}) { awaitTask(db->execute(sql, params)); }
    // Reads the first column of the first row on the page's own connection, so it sees what the
    // page wrote.
    qint64 count(const QString& sql, const QVariantList& params = {}) {
        return awaitTask(db->query(sql, params)).at(0).values().at(0).toLongLong();
    }
    void chat(qint64 id, const QVariant& title, const QVariant& updatedAt, int starred = 0,
              const QVariant& createdAt = QStringLiteral("2026-03-04 07:05:09")) {
        // Chats are inserted directly with chosen timestamps so the list order is under the test's
        // control; a null QVariant stores NULL.
        exec("INSERT INTO chats (id, title, created_at, updated_at, is_starred) VALUES (?, ?, ?, ?, ?);",
             {id, title, createdAt, updatedAt, starred});
    }
    // One prompt of the chat with a finished answer of the model.
    void answer(qint64 chatId, const QString& prompt, const QString& model, const QString& text) {
        // Follows the store's order for a send: save the prompt, save an empty answer row for it,
        // then fill that row with the finished text and status.
        SQLiteManager& store = SQLiteManager::instance();
        const qint64 promptId = awaitTask(store.savePrompt(chatId, QString(), prompt));
        awaitTask(store.saveAiResponse(promptId, chatId, model, QStringLiteral("safe")));
        awaitTask(store.updateAiResponse(promptId, model, text, QStringLiteral("done"),
                                         QStringLiteral("safe"), QStringLiteral("text"), QString()));
    }

    // Opens the history and waits for its first list.
    ChatHistoryWidget* openHistory() {
        // loadsFinished counts completed list loads, so the wait ends once the first list has been
        // shown.
        router->go(QStringLiteral("/chatHistory"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page() && page()->loadsFinished() >= 1; }, 5000));
        return page();
    }
    // Null while another page is current, which is why the waits check it before use.
    ChatHistoryWidget* page() const { return qobject_cast<ChatHistoryWidget*>(router->currentPage()); }
    // Waits until the page has shown more lists than `before`.
    bool waitLoadAfter(int before) {
        // Strictly greater, so a load that had already finished before the action does not count.
        return QTest::qWaitFor([&] { return page() && page()->loadsFinished() > before; }, 5000);
    }

    // The cards on screen, top to bottom.
    std::vector<HistoryCardWidget*> cards() const {
        std::vector<HistoryCardWidget*> shown;
        for (HistoryCardWidget* card : page()->findChildren<HistoryCardWidget*>()) {
            // Only cards visible within the page count; built but hidden cards are left out.
            if (card->isVisibleTo(page())) {
                shown.push_back(card);
            }
        }
        // findChildren does not follow the layout, so cards are sorted by their y position in the
        // page.
        std::sort(shown.begin(), shown.end(), [this](QWidget* a, QWidget* b) {
            return a->mapTo(page(), QPoint()).y() < b->mapTo(page(), QPoint()).y();
        });
        return shown;
    }
    // The titles on screen, top to bottom, joined by "|".
    std::string shownTitles() const {
        QStringList titles;
        for (HistoryCardWidget* card : cards()) {
            titles << card->shownTitle();
        }
        return titles.join(QLatin1Char('|')).toStdString();
    }
    // Every chat of the list (also those not scrolled into view), in order.
    std::string listedTitles() const {
        QStringList titles;
        // Reads the page's model rather than widgets, so chats scrolled out of view are included.
        for (const HistoryCardInputs& chat : page()->chats()) {
            titles << chat.title;
        }
        return titles.join(QLatin1Char('|')).toStdString();
    }
    HistoryCardWidget* card(const QString& title) const {
        for (HistoryCardWidget* c : cards()) {
            if (c->shownTitle() == title) {
                return c;
            }
        }
        // Records a failure without stopping the test and returns null for the caller's
        // ASSERT_TRUE.
        ADD_FAILURE() << "no card " << title.toStdString();
        return nullptr;
    }
    // A control of the card by its text id or name, as assistive technology finds it.
    template <typename T = QWidget> T* control(QWidget* scope, const QString& objectName) {
        // findChild searches every descendant by object name, so a null scope simply reports the
        // control as missing.
        T* found = scope ? scope->findChild<T*>(objectName) : nullptr;
        EXPECT_TRUE(found) << "no control " << objectName.toStdString();
        return found;
    }
    // Clicks and waits for the list that the click's change reloads.
    void clickAndWaitLoad(QWidget* widget) {
        // The count is taken before the click so a load that finishes quickly is not missed.
        const int before = page()->loadsFinished();
        click(widget);
        EXPECT_TRUE(waitLoadAfter(before));
    }
    void typeSearch(const QString& text) {
        auto* edit = control<QLineEdit>(page(), QStringLiteral("hsrch7q2"));
        edit->setFocus();
        // Cleared first so each case types into an empty field instead of appending to the last
        // text.
        edit->clear();
        // The whole text is checked, so any non-ASCII letter sends the entire text as one
        // committed string.
        bool ascii = true;
        for (QChar c : text) {
            ascii = ascii && c.unicode() < 0x80;
        }
        if (ascii) {
            QTest::keyClicks(edit, text);
        } else {
            // Letters beyond ASCII arrive as an input method's committed text.
            QInputMethodEvent event;
            event.setCommitString(text);
            QCoreApplication::sendEvent(edit, &event);
        }
    }
    template <typename T> T* openLayer() {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                found = window.findChild<T*>();
                return found && found->isVisible();
            },
            3000);
        return found;
    }
    QStringList noticeTexts() const { return notices.texts(); }

    QTemporaryDir appData;
    QTemporaryDir documents;
    std::shared_ptr<SqliteDatabase> db;
    solvane::RecordingNoticeSink notices;
    AppStateNotifier& notifier = AppStateNotifier::instance();
};

TEST_F(ChatHistoryTest, ListsNewestChangeFirstWithTheirDatesAndFiltersStarred) {
    chat(1, "Ten", "2026-03-04 10:00:00");
    chat(2, "Eleven", "2026-03-04 11:00:00", 1);
    chat(3, "Nine", "2026-03-04 09:00:00");
    // An empty title is listed as "Untitled Chat", unlike chat 6's NULL title, which is never
    // listed.
    chat(4, "", "2026-03-04 08:00:00", 1);
    chat(5, "Never changed", QVariant());
    chat(6, QVariant(), "2026-03-05 09:00:00"); // no title: never listed
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->listState(), ChatHistoryWidget::ListState::list);
    // Newest updated_at first; the chat with no updated_at comes last.
    EXPECT_EQ(shownTitles(), "Eleven|Ten|Nine|Untitled Chat|Never changed");

    HistoryCardWidget* never = card("Never changed");
    ASSERT_TRUE(never);
    // The created text is the stored UTC text converted by parseSqliteDate and shown in local time
    // as yyyy-MM-dd HH:mm.
    EXPECT_EQ(
        never->createdText(),
        parseSqliteDate(QStringLiteral("2026-03-04 07:05:09"))->toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    // With no updated_at the card shows an empty updated text.
    EXPECT_EQ(never->updatedText(), "");
    // Starred and unstarred cards draw the star in different colours.
    EXPECT_EQ(card("Eleven")->starColor(), QColor::fromRgba(0xFFFFC107));
    EXPECT_EQ(card("Ten")->starColor(), QColor::fromRgba(0xFF2E3450));
    // The star's checked state exposes the starred flag to assistive technology.
    EXPECT_TRUE(control<FFTapArea>(card("Eleven"), "historyCardStar")->isChecked());

    // After this click only the starred chats, 2 and 4, remain.
    clickAndWaitLoad(control(history, "mvqzd5ks"));
    EXPECT_EQ(shownTitles(), "Eleven|Untitled Chat");
    // The highlighted chip applies again when tapped (a redraw reloads).
    clickAndWaitLoad(control(history, "mvqzd5ks"));
    // The All chip brings back every titled chat in the original order.
    clickAndWaitLoad(control(history, "historyAllChip"));
    EXPECT_EQ(shownTitles(), "Eleven|Ten|Nine|Untitled Chat|Never changed");
}

TEST_F(ChatHistoryTest, SearchAppliesWhileTypingAndMatchesPercentAndUnderscoreLiterally) {
    chat(1, "Report", "2026-03-04 10:00:00");
    chat(2, "FIRE drill", "2026-03-04 11:00:00");
    chat(3, "100% sure", "2026-03-04 09:00:00");
    chat(4, "1000 ways", "2026-03-04 08:00:00");
    chat(5, "a_c notes", "2026-03-04 07:00:00");
    chat(6, "abc notes", "2026-03-04 06:00:00");
    chat(7, "Résumé", "2026-03-04 05:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);

    struct Case {
        QString search;
        std::string titles;
    };
    // "re" finds "FIRE drill", "Report" and "sure" ignoring ASCII case but not "Résumé", whose R
    // is followed by é; results keep the updated_at order. A lone % matches only the title that
    // contains one.
    const std::vector<Case> cases = {
        {"re", "FIRE drill|Report|100% sure"},
        {"100%", "100% sure"},
        {"a_c", "a_c notes"},
        {"%", "100% sure"},
        {"RÉ", ""}, // only A to Z ignore case
        {"Ré", "Résumé"},
        {"", "FIRE drill|Report|100% sure|1000 ways|a_c notes|abc notes|Résumé"},
    };
    for (const Case& c : cases) {
        // The count is taken before typing; waitLoadAfter then needs at least one new load, and
        // the check after the pause needs exactly one.
        const int before = history->loadsFinished();
        typeSearch(c.search);
        ASSERT_TRUE(waitLoadAfter(before)) << c.search.toStdString();
        // A burst of keystrokes runs one query, after the typing pauses.
        QTest::qWait(30);
        EXPECT_EQ(history->loadsFinished(), before + 1) << c.search.toStdString();
        EXPECT_EQ(listedTitles(), c.titles) << c.search.toStdString();
    }

    // The search holds under the starred filter too, and the filter under a new search.
    exec("UPDATE chats SET is_starred = 1 WHERE id IN (1, 3);");
    typeSearch("re");
    // Reading the count after typing still works because the query waits for the typing to pause.
    ASSERT_TRUE(waitLoadAfter(history->loadsFinished()));
    clickAndWaitLoad(control(history, "mvqzd5ks"));
    // Search "re" and starred together leave Report (10:00) above "100% sure" (09:00).
    EXPECT_EQ(shownTitles(), "Report|100% sure");
}

TEST_F(ChatHistoryTest, AFailedQueryShowsAnErrorAndTheNextLoadRecovers) {
    chat(1, "Kept", "2026-03-04 10:00:00");
    // The database is closed before the page opens, so its first load fails.
    SQLiteManager::closeDatabase();
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->listState(), ChatHistoryWidget::ListState::error);
    EXPECT_TRUE(history->errorLabel()->isVisible());
    EXPECT_TRUE(history->errorLabel()->text().startsWith("Couldn't load your chats.\n"));
    EXPECT_TRUE(cards().empty());

    // Reopening the database lets the next load, set off by the All chip, replace the error with
    // the list.
    awaitTask(SQLiteManager::initialize());
    db = SQLiteManager::database();
    clickAndWaitLoad(control(history, "historyAllChip"));
    EXPECT_EQ(history->listState(), ChatHistoryWidget::ListState::list);
    EXPECT_EQ(shownTitles(), "Kept");
}

TEST_F(ChatHistoryTest, StarMovesTheChatToTheTopAndUnstarringLeavesTheStarredList) {
    chat(1, "Ten", "2026-03-04 10:00:00");
    chat(2, "Eleven", "2026-03-04 11:00:00");
    chat(3, "Nine", "2026-03-04 09:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    // Starring moves Nine's updated_at forward, so it goes from last to first.
    clickAndWaitLoad(control(card("Nine"), "historyCardStar"));
    EXPECT_EQ(shownTitles(), "Nine|Eleven|Ten");
    EXPECT_EQ(card("Nine")->starColor(), QColor::fromRgba(0xFFFFC107));
    // is_starred is read from the database to confirm the click was stored and not only drawn.
    EXPECT_EQ(count("SELECT is_starred FROM chats WHERE id = 3;"), 1);

    // In the starred view Nine is the only chat; unstarring it there takes it out of the list.
    clickAndWaitLoad(control(history, "mvqzd5ks"));
    EXPECT_EQ(shownTitles(), "Nine");
    clickAndWaitLoad(control(card("Nine"), "historyCardStar"));
    EXPECT_EQ(shownTitles(), "");
}

TEST_F(ChatHistoryTest, RenameOpensWithTheCurrentTitleAndNeverErasesIt) {
    chat(1, "Quarterly plan", "2026-03-04 10:00:00");
    chat(2, "Older", "2026-03-04 09:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);

    // Both ways in (the edit icon and the title) start from the stored title.
    for (const char* opener : {"historyCardRename", "historyCardTitle"}) {
        click(control(card("Quarterly plan"), opener));
        auto* dialog = openLayer<RenameChatDialogWidget>();
        ASSERT_TRUE(dialog) << opener;
        auto* field = control<QLineEdit>(dialog, "84mj38o4");
        EXPECT_EQ(field->text(), "Quarterly plan") << opener;
        // Blanks only: nothing is stored, the dialog closes.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "   ");
        click(control(dialog, "7zfyrlm1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<RenameChatDialogWidget*>(); }, 3000));
        // Title and updated_at are both unchanged, which shows nothing was written.
        EXPECT_EQ(count("SELECT count(*) FROM chats WHERE title = 'Quarterly plan' AND updated_at = "
                        "'2026-03-04 10:00:00';"),
                  1);
    }

    // A new name is stored as typed and the list shows it at once, first, keeping its filter.
    click(control(card("Older"), "historyCardRename"));
    auto* dialog = openLayer<RenameChatDialogWidget>();
    ASSERT_TRUE(dialog);
    auto* field = control<QLineEdit>(dialog, "84mj38o4");
    field->selectAll();
    // Leading and trailing spaces are kept: the title is stored as typed.
    QTest::keyClicks(field, " Budget 2027 ");
    const int before = history->loadsFinished();
    click(control(dialog, "7zfyrlm1"));
    ASSERT_TRUE(waitLoadAfter(before));
    // The rename moves updated_at forward, so Older, now " Budget 2027 ", rises above Quarterly
    // plan.
    EXPECT_EQ(shownTitles(), " Budget 2027 |Quarterly plan");

    // Cancel changes nothing.
    click(control(card("Quarterly plan"), "historyCardRename"));
    dialog = openLayer<RenameChatDialogWidget>();
    ASSERT_TRUE(dialog);
    // setText fills the field directly; cancel must discard it.
    control<QLineEdit>(dialog, "84mj38o4")->setText("Something else");
    click(control(dialog, "ybwvln4g"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<RenameChatDialogWidget*>(); }, 3000));
    EXPECT_EQ(count("SELECT count(*) FROM chats WHERE title = 'Quarterly plan';"), 1);
}

TEST_F(ChatHistoryTest, ARenameThatCannotBeStoredKeepsTheDialogOpenAndSaysSo) {
    chat(1, "Plan", "2026-03-04 10:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    click(control(card("Plan"), "historyCardRename"));
    auto* dialog = openLayer<RenameChatDialogWidget>();
    ASSERT_TRUE(dialog);
    control<QLineEdit>(dialog, "84mj38o4")->setText("New plan");
    // The database is closed after the dialog opened, so only the save fails.
    SQLiteManager::closeDatabase();
    auto* save = control<FFButtonWidget>(dialog, "7zfyrlm1");
    click(save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 3000));
    EXPECT_TRUE(noticeTexts().front().startsWith("Couldn't rename the chat: "))
        << noticeTexts().front().toStdString();
    // The save button's busy state ends after the failure, and the dialog stays open with the
    // typed name kept for another try.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !save->busy(); }, 3000));
    EXPECT_EQ(window.findChild<RenameChatDialogWidget*>(), dialog);
    EXPECT_EQ(control<QLineEdit>(dialog, "84mj38o4")->text(), "New plan");
}

TEST_F(ChatHistoryTest, DeleteAsksFirstThenRemovesTheChatItsRowsAndItsFiles) {
    chat(1, "Doomed", "2026-03-04 10:00:00");
    chat(2, "Neighbour", "2026-03-04 09:00:00");
    answer(1, "q1", "openai/gpt-4o", "a1");
    answer(1, "q2", "anthropic/claude-3.5-sonnet", "a2");
    answer(2, "q3", "openai/gpt-4o", "a3");
    const QString media = solvane::chatMediaFolder(1);
    // Chat 1 gets a media folder with a file in it, chat 2 an empty one, so the test can show that
    // only the deleted chat's folder goes.
    ASSERT_TRUE(QDir().mkpath(media + "/solvane_images"));
    QFile picture(media + "/solvane_images/gen_1.png");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png");
    picture.close();
    ASSERT_TRUE(QDir().mkpath(solvane::chatMediaFolder(2)));
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);

    // "No" and closing the dialog otherwise delete nothing.
    click(control(card("Doomed"), "historyCardDelete"));
    auto* confirm = openLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), "Delete Chat?");
    EXPECT_EQ(confirm->refuseButton()->accessibleName(), "No");
    // Refusing closes the dialog and both chats stay.
    click(confirm->refuseButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<FFConfirmDialog*>(); }, 3000));
    EXPECT_EQ(count("SELECT count(*) FROM chats;"), 2);

    // The chat is the one open in the workspace.
    FFAppState& state = FFAppState::instance();
    state.currentChatId = 1;
    // One workspace window stands in for the chat open in the workspace.
    state.workspaceWindows = {WorkspaceWindow{{"model", "openai/gpt-4o"}, {"status", "done"}}};
    click(control(card("Doomed"), "historyCardDelete"));
    confirm = openLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->acceptButton()->accessibleName(), "Yes");
    const int before = history->loadsFinished();
    // Accepting deletes the chat, then reloads the list.
    click(confirm->acceptButton());
    ASSERT_TRUE(waitLoadAfter(before));
    EXPECT_EQ(shownTitles(), "Neighbour");
    EXPECT_EQ(count("SELECT count(*) FROM chats WHERE id = 1;"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM prompts WHERE chat_id = 1;"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM ai_responses WHERE chat_id = 1;"), 0);
    // The whole media folder is gone, including the subfolder and file inside it.
    EXPECT_FALSE(QFileInfo::exists(media));
    // The workspace starts over instead of sending into the deleted chat.
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_TRUE(state.workspaceWindows.isEmpty());
    // The neighbour keeps everything.
    EXPECT_EQ(count("SELECT count(*) FROM prompts WHERE chat_id = 2;"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM ai_responses WHERE chat_id = 2;"), 1);
    EXPECT_TRUE(QFileInfo::exists(solvane::chatMediaFolder(2)));
    // A successful delete raises no notice.
    EXPECT_TRUE(notices.notices.empty());
}

TEST_F(ChatHistoryTest, DeletingAnotherChatLeavesTheWorkspaceAndAFailedDeleteKeepsEverything) {
    chat(1, "Open one", "2026-03-04 10:00:00");
    chat(2, "Other", "2026-03-04 09:00:00");
    answer(2, "q", "openai/gpt-4o", "a");
    FFAppState& state = FFAppState::instance();
    state.currentChatId = 1;
    state.workspaceWindows = {WorkspaceWindow{{"model", "openai/gpt-4o"}, {"status", "done"}}};
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);

    // The database refuses the chat row: the prompts and answers already deleted come back.
    exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON chats BEGIN SELECT RAISE(ABORT, 'chat is locked'); "
         "END;");
    click(control(card("Other"), "historyCardDelete"));
    auto* confirm = openLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    click(confirm->acceptButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 3000));
    EXPECT_TRUE(noticeTexts().front().startsWith("Couldn't delete the chat: "));
    // The notice carries the database's message after its prefix.
    EXPECT_TRUE(noticeTexts().front().contains("chat is locked"));
    // Chat 2's prompt and answer still exist because the delete was undone as a whole.
    EXPECT_EQ(count("SELECT count(*) FROM prompts WHERE chat_id = 2;"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM ai_responses WHERE chat_id = 2;"), 1);

    exec("DROP TRIGGER refuse_delete;");
    click(control(card("Other"), "historyCardDelete"));
    confirm = openLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    const int before = history->loadsFinished();
    click(confirm->acceptButton());
    ASSERT_TRUE(waitLoadAfter(before));
    EXPECT_EQ(shownTitles(), "Open one");
    // The deleted chat was not the one in the workspace, so its id and window stay.
    EXPECT_EQ(state.currentChatId, 1);
    EXPECT_EQ(state.workspaceWindows.size(), 1);
}

TEST_F(ChatHistoryTest, OpenChatLoadsItIntoTheWorkspaceAndGoesThere) {
    chat(1, "Reopen me", "2026-03-04 10:00:00");
    answer(1, "What is 2+2?", "openai/gpt-4o", "4");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    // The open control on the card loads the chat and then navigates.
    click(control(card("Reopen me"), "a8eudo4w"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == "/multiPromptWorkspace"; }, 3000));
    FFAppState& state = FFAppState::instance();
    // The workspace is rebuilt from the stored answers, one window for the one model.
    EXPECT_EQ(state.currentChatId, 1);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    EXPECT_EQ(state.workspaceWindows[0].value("model").toString(), "openai/gpt-4o");
}

// A run that ended after the prompt was stored and before any answer row was: the chat opens
// with the prompt and an interrupted answer instead of leaving the previous chat on screen.
TEST_F(ChatHistoryTest, OpenChatWhoseSendNeverStoredAnAnswerShowsThePromptInterrupted) {
    chat(1, "Open before", "2026-03-04 10:00:00");
    answer(1, "What is 2+2?", "openai/gpt-4o", "4");
    chat(2, "Plan the trip", "2026-03-04 11:00:00");
    // Chat 2 gets a prompt but no answer row.
    awaitTask(SQLiteManager::instance().savePrompt(2, QString(), QStringLiteral("Plan the trip to Oslo")));
    FFAppState& state = FFAppState::instance();
    // Chat 1 is loaded first so the test can show that chat 2 replaces it rather than leaving it
    // on screen.
    awaitTask(solvane::loadChatIntoWorkspace(1, 1280));
    ASSERT_EQ(state.currentChatId, 1);
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    click(control(card("Plan the trip"), "a8eudo4w"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == "/multiPromptWorkspace"; }, 3000));
    EXPECT_EQ(state.currentChatId, 2);
    ASSERT_EQ(state.workspaceWindows.size(), 1);
    const WorkspaceWindow& opened = state.workspaceWindows[0];
    // With no answer row there is no model, so the window takes the unknown-model name and the
    // error status.
    EXPECT_EQ(opened.value("name").toString(), QStringLiteral("Unknown model"));
    EXPECT_EQ(opened.value("status").toString(), QStringLiteral("error"));
    const QString message = opened.value("message").toString();
    // The message opens with the prompt between double asterisks and ends with the interrupted
    // text.
    EXPECT_TRUE(message.startsWith("**Plan the trip to Oslo**\n\nUnknown model - ")) << message.toStdString();
    EXPECT_TRUE(message.endsWith("\n\nError: Interrupted - SOLVANE closed before this answer arrived"))
        << message.toStdString();
    // The interrupted answer is shown in the window, not raised as a notice.
    EXPECT_TRUE(noticeTexts().isEmpty());
}

TEST_F(ChatHistoryTest, OpenChatThatCannotBeLoadedStaysAndSaysSo) {
    chat(1, "Broken", "2026-03-04 10:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    // The database is closed after the list was shown, so only the open fails.
    SQLiteManager::closeDatabase();
    auto* open = control<FFButtonWidget>(card("Broken"), "a8eudo4w");
    click(open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 3000));
    EXPECT_TRUE(noticeTexts().front().startsWith("Couldn't open the chat: "));
    // The page stays on the history and the workspace id is unchanged.
    EXPECT_EQ(router->location(), "/chatHistory");
    EXPECT_EQ(FFAppState::instance().currentChatId, 0);
}

TEST_F(ChatHistoryTest, ExportSaysWhereThePdfsWentOrThatNothingWasSaved) {
    chat(1, "With answers", "2026-03-04 10:00:00");
    chat(2, "", "2026-03-04 09:00:00");
    answer(1, "Question", "openai/gpt-4o", "Answer");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);

    struct Case {
        QString card;
        QString notice;
        QString folder;
    };
    // A chat with answers exports into a folder under the documents folder named after its title;
    // the untitled chat without answers reports that nothing was saved and records an empty folder
    // string rather than none.
    const std::vector<Case> cases = {
        {"With answers", "PDFs exported successfully into SOLVANE Prompt PDFs!",
         documents.filePath("SOLVANE Prompt PDFs/With answers - solvane")},
        {"Untitled Chat", QString::fromUtf8("Export failed — nothing was saved."), ""},
    };
    for (const Case& c : cases) {
        notices.notices.clear();
        HistoryCardWidget* target = card(c.card);
        ASSERT_TRUE(target);
        auto* button = control<FFButtonWidget>(target, "efpnt5x8");
        click(button);
        // Both conditions are needed: the notice can appear before the button leaves its busy
        // state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty() && !button->busy(); }, 8000));
        EXPECT_EQ(noticeTexts(), QStringList({c.notice}));
        EXPECT_EQ(target->model().lastExportFolder, std::optional<QString>(c.folder));
        if (!c.folder.isEmpty()) {
            // The export folder must contain at least one entry.
            EXPECT_FALSE(QDir(c.folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
        }
    }
}

TEST_F(ChatHistoryTest, LinksGoToTheWorkspaceAndPushTheSettingsWhichReloadsOnReturn) {
    chat(1, "Only", "2026-03-04 10:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    // The search is typed before leaving, so the test can show it survives the settings page.
    typeSearch("Onl");
    // The first list was load 1, so this waits for the search's load.
    ASSERT_TRUE(waitLoadAfter(1));

    // The account link pushes settings onto the history, hence depth 2.
    click(control(history, "historyAccount"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return router->location() == "/userProfile" && !router->isAnimating(); }, 3000));
    EXPECT_EQ(router->depth(), 2);
    chat(2, "Only more", "2026-03-04 11:00:00"); // changed while the settings page was open
    const int before = history->loadsFinished();
    // Popping back makes the history reload, so it lists the chat added meanwhile.
    router->pop();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page() == history && history->loadsFinished() > before; }, 3000));
    // The search text stayed under the settings page and still applies.
    EXPECT_EQ(shownTitles(), "Only more|Only");

    // This control reaches the workspace at depth 1, replacing the stack rather than pushing onto
    // it.
    click(control(history, "vcbl8vrr"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->location() == "/multiPromptWorkspace"; }, 3000));
    EXPECT_EQ(router->depth(), 1);
}

TEST_F(ChatHistoryTest, TenThousandChatsBuildOnlyTheCardsInView) {
    // The recursive query makes chats 1 to 10000 with updated_at i seconds after the start, so
    // Chat 10000 is the newest and listed first.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
         "INSERT INTO chats (id, title, created_at, updated_at) "
         "SELECT i, 'Chat ' || i, '2026-01-01 00:00:00', datetime('2026-01-01', i || ' seconds') FROM n;");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    EXPECT_EQ(history->chats().size(), 10000u);
    // The model holds every chat, but fewer than 20 card widgets exist, only enough for the view.
    const int built = static_cast<int>(page()->findChildren<HistoryCardWidget*>().size());
    EXPECT_GT(built, 2);
    EXPECT_LT(built, 20);
    EXPECT_EQ(shownTitles().substr(0, 11), "Chat 10000|");

    QScrollBar* bar = history->list()->verticalScrollBar();
    // After jumping to the end, deferred deletes are flushed so cards released while scrolling are
    // gone before counting.
    bar->setValue(bar->maximum());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shownTitles().ends_with("|Chat 1")) << shownTitles();
    EXPECT_LT(static_cast<int>(page()->findChildren<HistoryCardWidget*>().size()), 20);
}

TEST_F(ChatHistoryTest, ArabicShowsTheTextsOfTheTableAndKeepsTheList) {
    chat(1, "", "2026-03-04 10:00:00");
    ChatHistoryWidget* history = openHistory();
    ASSERT_TRUE(history);
    // The language changes after the list was loaded; the page must switch to right-to-left and
    // retranslate its texts while keeping the same list.
    solvane::applyLanguage(createLocale(QStringLiteral("ar")));
    EXPECT_EQ(history->layoutDirection(), Qt::RightToLeft);
    ASSERT_EQ(cards().size(), 1u);
    // The untitled chat's title, the open control's accessible name and the search placeholder all
    // come from the translation table.
    EXPECT_EQ(cards().front()->shownTitle(), QString::fromUtf8("محادثة بلا عنوان"));
    EXPECT_EQ(control<FFButtonWidget>(cards().front(), "a8eudo4w")->accessibleName(),
              QString::fromUtf8("فتح المحادثة"));
    EXPECT_EQ(control<QLineEdit>(history, "hsrch7q2")->placeholderText(),
              QString::fromUtf8("ابحث في المحادثات..."));
}

} // namespace

// The star on a card, in both themes: an unstarred star is the same outline as a starred one
// (nothing drawn behind it that would make it look on), in a colour that still stands clear of
// the card.
TEST(HistoryCardStarTest, TheUnstarredStarIsAPlainOutlineThatStaysVisibleInBothThemes) {
    // Registers the bundled fonts before any card is drawn.
    FlutterFlowTheme::registerBundledFonts();
    // The ambient brightness is saved here and restored at the end, because the loop changes it
    // for the whole process.
    const Brightness before = FlutterFlowTheme::ambientBrightness();
    // Relative luminance and contrast ratio as for text legibility.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            // Linearizes one channel of 0 to 1; for example 0.5 becomes ((0.5 + 0.055) /
            // 1.055)^2.4, about 0.214.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](QColor a, QColor b) {
        const double la = luminance(a), lb = luminance(b);
        // Ranges from 1 for equal colours to 21 for black against white, (1 + 0.05) / (0 + 0.05).
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    struct Drawn {
        int inked = 0;        // pixels of the star's area that differ from the card
        double strongest = 1; // the contrast of its most visible pixel with the card
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
        FlutterFlowTheme::setAmbientBrightness(brightness);
        // The card's background is the colour every star pixel is compared with.
        const QColor card = FlutterFlowTheme::of()->secondaryBackground();
        const auto starOf = [&](int starred) {
            const QDateTime when = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00"), Qt::ISODate);
            // A card is built directly from its inputs, so only the starred flag differs between
            // the two grabs.
            HistoryCardWidget widget(HistoryCardInputs{1, QStringLiteral("Budget"), when, when, starred});
            widget.resize(640, HistoryCardWidget::kHeight);
            widget.show();
            const QImage image = widget.grab().toImage();
            auto* star = widget.findChild<QWidget*>(QStringLiteral("historyCardStar"));
            // The star's own rectangle in the card's coordinates limits the scan to its pixels.
            const QRect area(star->mapTo(&widget, QPoint(0, 0)), star->size());
            Drawn drawn;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // A pixel counts as inked when its summed channel difference from the card
                    // exceeds 24, so faint edge pixels are ignored; a pixel 10 off in each channel
                    // gives 30 and counts.
                    if (std::abs(pixel.red() - card.red()) + std::abs(pixel.green() - card.green()) +
                            std::abs(pixel.blue() - card.blue()) >
                        24) {
                        ++drawn.inked;
                        drawn.strongest = std::max(drawn.strongest, contrast(pixel, card));
                    }
                }
            }
            return drawn;
        };
        const Drawn on = starOf(1);
        const Drawn off = starOf(0);
        ASSERT_GT(on.inked, 20) << "the starred star is drawn";
        // Integer arithmetic: with 40 inked pixels on the starred star, the unstarred one may have
        // at most 50.
        EXPECT_LE(off.inked, on.inked * 5 / 4) << "the unstarred star covers no more than the same outline";
        // A contrast of at least 3 with the card is required for the unstarred star's most visible
        // pixel.
        EXPECT_GE(off.strongest, 3.0) << "the unstarred star stands clear of the card";
    }
    FlutterFlowTheme::setAmbientBrightness(before);
}
