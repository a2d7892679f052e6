// The workspace page itself: what its opening loads and tells, the sidebar's projects, New
// Session, the Hushguard switch and the language buttons.

#include "workspace_fixture.h"

#include "components/new_project_sheet/new_project_sheet_widget.h"
#include "components/text_field4/text_field4_widget.h"
#include "custom_code/actions/project_actions.h"
#include "custom_code/functions/model_slot_filters.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

using namespace solvane;
using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;

namespace {

const QString kZeroBalance = QStringLiteral("Balance is zero. Please top up your credits to send prompts.");

// An empty subclass so these tests run as their own suite while using the fixture's set-up and
// tear-down unchanged.
class WorkspacePageTest : public WorkspaceFixture {};

// The catalogue fills the list and the slots; who has neither credit nor company is told so,
// and a failed catalogue call keeps what the app state held and tells nothing. The updater is
// started in every case.
TEST_F(WorkspacePageTest, OpeningLoadsTheCatalogueAndTellsAUserWithoutCredit) {
    // One row per account shape: `notice` says whether `kZeroBalance` must be among the recorded
    // notices, and `catalogueFails` scripts a 500 on the catalogue path before the page opens.
    struct Case {
        const char* name;
        User user;
        bool catalogueFails;
        bool notice;
    };
    // The first and fourth rows share zero balance and no company, so only the failing catalogue
    // separates the fourth's false from the first's true; the second shows that company membership
    // alone is enough to avoid the notice.
    const Case cases[] = {
        {"no credit, no company", {0, "", "corp_admin"}, false, true},
        {"no credit, company member", {0, "solvane.ae", "corp_member"}, false, false},
        {"credit", {5, "", "corp_admin"}, false, false},
        {"catalogue answers 500", {0, "", "corp_admin"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from default app state and then seeds a single held entry, so a failed
        // load is recognisable: the list stays at one "held/model" entry, while a successful load
        // replaces it with the catalogue.
        FFAppState::instance().resetToDefaultsForTests();
        FFAppState::instance().aiModelList = {nlohmann::json{{"id", "held/model"}}};
        if (c.catalogueFails) {
            // Scripted before `openWorkspace`, so the page's first catalogue request already gets
            // the 500.
            backend.server().script("/api/v1/models",
                                    {ScriptedReply::json(500, {{"error", {{"message", "down"}}}})});
        }
        // Notices and the log persist across rows in the same fixture, so a previous row's
        // zero-balance notice or updater line would otherwise satisfy this row's checks.
        notices.notices.clear();
        log.clear();
        openWorkspace(c.user);
        const FFAppState& state = FFAppState::instance();
        if (c.catalogueFails) {
            ASSERT_EQ(state.aiModelList.size(), 1u);
            EXPECT_EQ(state.aiModelList.front().value("id", ""), "held/model");
        } else {
            EXPECT_GT(state.aiModelList.size(), 16u);
            // The first selected slot must name a model the loaded catalogue contains.
            EXPECT_TRUE(catalogueOffers(state.aiModelList, state.selectedModels.at(0)));
        }
        // On failure, all recorded notices are printed joined by " | ", to show what was told
        // instead.
        EXPECT_EQ(noticeTexts().contains(kZeroBalance), c.notice) << noticeTexts().join(" | ").toStdString();
        // The updater was started (here its plugin is missing, so its set-up says so).
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return log.contains(QStringLiteral("SOLVANE updater: init failed")); }, 3000));
        // Clearing the script, signing out and dropping the root view lets the next row sign in a
        // fresh account (`openWorkspace` numbers each email) into a new view.
        backend.server().clearScript("/api/v1/models");
        await(authManager().signOut());
        app.reset();
    }
}

// A page closed while its opening still waits (here on a catalogue that does not answer) ends
// the opening with it: the page's model goes with the page at once, instead of staying with a
// wait nobody will finish (under the sanitizer, the stalled request also shows as a leak at
// exit unless the page's going ended it).
TEST_F(WorkspacePageTest, ClosingThePageDuringItsOpeningLetsGoOfItsModel) {
    // A stalled reply never answers, so the page's opening cannot finish while this test runs.
    backend.server().script("/api/v1/models", {ScriptedReply::stall()});
    // With `untilOpened` false, `openWorkspace` returns as soon as the page is shown instead of
    // waiting for an opening that never ends.
    ASSERT_NE(openWorkspace({}, false), nullptr);
    // The page is closed only after the request has reached the backend, so the opening is surely
    // waiting on it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.server().requestsTo("/api/v1/models").empty(); }, 8000));
    EXPECT_FALSE(page()->pageOpenFinished());
    // A weak pointer does not keep the model alive, so it expires only when every other owner, the
    // pending opening included, has let go.
    const std::weak_ptr<MultiPromptWorkspaceModel> model = page()->model();
    app.reset();
    EXPECT_TRUE(model.expired()) << "the opening still holds the closed page's model";
}

TEST_F(WorkspacePageTest, SidebarShowsProjectsOnlyWithMemoryAndListsTheChatsOfTheCurrentOne) {
    openWorkspace({});
    // A project and a chat with fixed id 1700000000001 are written straight to the database and
    // tagged; `reloadProjects` makes the sidebar read rows it did not create itself.
    await(createProject(QStringLiteral("Atlas")));
    await(SQLiteManager::instance().createChat(1700000000001));
    await(SQLiteManager::instance().updateChatTitle(1700000000001, QStringLiteral("Atlas kickoff")));
    const QList<QVariantMap> projects = await(loadProfileProjects());
    ASSERT_EQ(projects.size(), 1);
    const int atlas = projects.front().value(QStringLiteral("id")).toInt();
    await(setChatProject(1700000000001, atlas));
    await(page()->sidebar()->reloadProjects());

    WorkspaceSidebar* sidebar = page()->sidebar();
    // The sidebar starts at its collapsed width and the "Menu" control widens it.
    EXPECT_EQ(sidebar->width(), WorkspaceSidebar::kCollapsedWidth);
    tap(QStringLiteral("Menu"));
    EXPECT_EQ(sidebar->width(), WorkspaceSidebar::kExpandedWidth);
    EXPECT_EQ(sidebar->projectsPanel(), nullptr) << "memory is off";

    // The panel is checked on the next line without waiting, so the rebuild triggered by `update`
    // must already have happened when it returns.
    FFAppState::instance().update([] { FFAppState::instance().memoryEnabled = true; });
    ASSERT_NE(sidebar->projectsPanel(), nullptr);
    EXPECT_NE(named(QStringLiteral("No Project")), nullptr);
    // A chat row is a visible tap area carrying the chat's title as its accessible name; it is
    // listed only while its project is the current one.
    auto chatRowShown = [&] {
        for (FFTapArea* row : page()->findChildren<FFTapArea*>()) {
            if (row->accessibleName() == QStringLiteral("Atlas kickoff") && row->isVisible()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(chatRowShown());
    tap(QStringLiteral("Atlas"));
    EXPECT_EQ(FFAppState::instance().currentProjectId, atlas);
    EXPECT_TRUE(chatRowShown());
    // "No Project" sets the current project to 0, which hides the Atlas chat again.
    tap(QStringLiteral("No Project"));
    EXPECT_EQ(FFAppState::instance().currentProjectId, 0);
    EXPECT_FALSE(chatRowShown());

    // A chat title opens that chat in a further workspace on top, which starts afresh.
    await(SQLiteManager::instance().savePrompt(1700000000001, QString(), QStringLiteral("Plan?")));
    // Only the second prompt gets an answer row, so the chat opens as two windows: the unanswered
    // "Plan?" as window 0 named "Unknown model", and "Plan!" under openai/gpt-4o as window 1.
    const qint64 promptId =
        await(SQLiteManager::instance().savePrompt(1700000000001, QString(), QStringLiteral("Plan!")));
    await(SQLiteManager::instance().saveAiResponse(promptId, 1700000000001, QStringLiteral("openai/gpt-4o"),
                                                   QStringLiteral("not_safe")));
    await(SQLiteManager::instance().updateAiResponse(
        promptId, QStringLiteral("openai/gpt-4o"), QStringLiteral("The plan."), QStringLiteral("done"),
        QStringLiteral("not_safe"), QStringLiteral("text"), QString()));
    // An attachment set on the first page, to show below that the page opened on top does not
    // inherit it.
    page()->model()->uploadedFilePath = {FFUploadedFile(QStringLiteral("a.txt"), QByteArray("a"))};
    // Atlas is made current again because "No Project" hid the chat row.
    tap(QStringLiteral("Atlas"));
    // The depth and the current page are recorded so the wait can tell a newly pushed page from
    // the same one.
    const int depth = app->router()->depth();
    MultiPromptWorkspaceWidget* first = page();
    tap(QStringLiteral("Atlas kickoff"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->router()->depth() == depth + 1 && page() != first; }, 5000));
    ASSERT_TRUE(settled(*app->router()));
    EXPECT_EQ(FFAppState::instance().currentChatId, 1700000000001);
    // The answered prompt in its model's window; the one without any answer row in a window of
    // its own, interrupted.
    ASSERT_EQ(FFAppState::instance().workspaceWindows.size(), 2);
    EXPECT_EQ(FFAppState::instance().workspaceWindows[0].value(QStringLiteral("name")).toString(),
              QStringLiteral("Unknown model"));
    EXPECT_EQ(FFAppState::instance().workspaceWindows[1].value(QStringLiteral("model")).toString(),
              QStringLiteral("openai/gpt-4o"));
    // The strip builds its windows from app state after the page settles, so it is waited for
    // rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page()->strip()->windows().size() == 2; }, 5000));
    EXPECT_FALSE(page()->model()->sidebarExpanded);
    EXPECT_TRUE(page()->model()->uploadedFilePath.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return page()->pageOpenFinished(); }, 5000));
}

TEST_F(WorkspacePageTest, NewSessionEmptiesTheStripAndKeepsProjectPromptAndAttachments) {
    openWorkspace({});
    FFAppState& state = FFAppState::instance();
    // Chat, project and one finished window are set in a single update; the strip then draws that
    // one window.
    state.update([&] {
        state.currentChatId = 42;
        state.currentProjectId = 7;
        state.workspaceWindows = {WorkspaceWindow{{QStringLiteral("model"), QStringLiteral("openai/gpt-4o")},
                                                  {QStringLiteral("status"), QStringLiteral("done")}}};
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->strip()->windows().size() == 1; }, 2000));
    const FFUploadedFile file(QStringLiteral("notes.txt"), QByteArray("n"));
    page()->model()->uploadedFilePath = {file};
    typePrompt(QStringLiteral("keep me"));
    // A one-line prompt must leave the field's scroll range at zero.
    EXPECT_EQ(promptField()->verticalScrollBar()->maximum(), 0)
        << "one line fits the field without scrolling";

    tap(QStringLiteral("New Session"));
    // New Session clears only the windows and the chat id; the project, the attachment and the
    // typed text checked below survive it.
    EXPECT_TRUE(state.workspaceWindows.isEmpty());
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_EQ(page()->strip()->windows().size(), 0);
    EXPECT_EQ(state.currentProjectId, 7);
    EXPECT_EQ(page()->model()->uploadedFilePath, QList<FFUploadedFile>{file});
    EXPECT_EQ(promptField()->toPlainText(), QStringLiteral("keep me"));
}

TEST_F(WorkspacePageTest, HushguardIsStoredAndANewPageStartsWithTheStoredValue) {
    openWorkspace({});
    FFSwitch* hushguard = page()->hushguardSwitch();
    EXPECT_EQ(hushguard->accessibleName(), QStringLiteral("Hushguard"));
    EXPECT_FALSE(hushguard->isChecked());
    // One click both checks the switch and writes the value to the page model, the app state and
    // the preference "ff_isPrivacyModeEnabled".
    QTest::mouseClick(hushguard, Qt::LeftButton);
    EXPECT_TRUE(page()->model()->privacySwitchValue);
    EXPECT_TRUE(FFAppState::instance().isPrivacyModeEnabled());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("ff_isPrivacyModeEnabled")), true);

    // A second workspace page pushed on top has to read the stored value, since no state of the
    // first page is passed to it.
    app->router()->pushNamed(QStringLiteral("MultiPromptWorkspace"));
    ASSERT_TRUE(settled(*app->router()));
    EXPECT_TRUE(page()->hushguardSwitch()->isChecked());
}

TEST_F(WorkspacePageTest, TheCurrentLanguageIsHighlightedAndATapSwitchesTheTexts) {
    openWorkspace({});
    // Both buttons are found by their text ids, as `named` also matches the object name.
    auto* english = named<FFButtonWidget>(QStringLiteral("bn8ijwle"));
    auto* arabic = named<FFButtonWidget>(QStringLiteral("t3po47i9"));
    ASSERT_TRUE(english && arabic);
    // The current language's button carries this colour and the other button does not.
    EXPECT_EQ(english->options().color, QColor::fromRgba(0xFF83CAEB));
    EXPECT_NE(arabic->options().color, QColor::fromRgba(0xFF83CAEB));

    QTest::mouseClick(arabic, Qt::LeftButton);
    // The locale switch is waited for rather than assumed to be immediate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FFLocalizations::currentLocale().languageCode == "ar"; }, 3000));
    EXPECT_EQ(arabic->options().color, QColor::fromRgba(0xFF83CAEB));
    EXPECT_NE(english->options().color, QColor::fromRgba(0xFF83CAEB));
    // Arabic also mirrors the page's layout, and the title, prompt name and placeholder all switch
    // texts.
    EXPECT_EQ(page()->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(page()->findChild<QLabel*>(QStringLiteral("tjwzo5op"))->text(),
              QStringLiteral("مساحة عمل متعددة الطلبات"));
    EXPECT_EQ(promptField()->accessibleName(), QStringLiteral("الطلب"));
    EXPECT_EQ(promptField()->placeholderText(), QStringLiteral("ما الذي نعمل عليه؟"));
    QTest::mouseClick(english, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FFLocalizations::currentLocale().languageCode == "en"; }, 3000));
    EXPECT_EQ(page()->findChild<QLabel*>(QStringLiteral("tjwzo5op"))->text(),
              QStringLiteral("Multi-Prompt Workspace"));
}

// "+ Project" opens the sheet; after Save the new project is listed, and closing the sheet
// without saving reloads the same list.
TEST_F(WorkspacePageTest, PlusProjectOpensTheSheetAndTheListFollowsWhatItSaved) {
    openWorkspace({});
    // Memory on and the menu open, so the projects panel and its control with text id g5fuabww
    // exist.
    FFAppState::instance().update([] { FFAppState::instance().memoryEnabled = true; });
    tap(QStringLiteral("Menu"));
    // The sheet is looked up among all descendants of the root view, and null is returned once no
    // sheet is left.
    auto sheet = [&]() -> NewProjectSheetWidget* {
        auto sheets = app->findChildren<NewProjectSheetWidget*>();
        return sheets.isEmpty() ? nullptr : sheets.front();
    };
    // List rows are read from the page model's `sidebarProjects`, in order, by name.
    auto projectRows = [&] {
        QStringList names;
        for (const QVariantMap& project : page()->model()->sidebarProjects) {
            names << project.value(QStringLiteral("name")).toString();
        }
        return names;
    };
    tap(QStringLiteral("g5fuabww"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 3000));
    QLineEdit* name = sheet()->nameField()->field()->lineEdit();
    ASSERT_NE(name, nullptr);
    name->setFocus();
    // The name is typed with surrounding blanks, and the wait below expects exactly "Atlas", so
    // the saved name must be trimmed.
    QTest::keyClicks(name, QStringLiteral("  Atlas  "));
    QTest::mouseClick(sheet()->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectRows() == QStringList{QStringLiteral("Atlas")}; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return named(QStringLiteral("Atlas")) != nullptr; }, 3000));

    // Closed without saving (Esc): the list is read again and stays the same.
    await(createProject(QStringLiteral("Made elsewhere")));
    tap(QStringLiteral("g5fuabww"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() != nullptr; }, 3000));
    QTest::keyClick(sheet()->nameField()->field()->lineEdit(), Qt::Key_Escape);
    // A count of 2 (Atlas plus "Made elsewhere") proves that closing with Esc re-read the list,
    // since the page held only one row before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectRows().size() == 2; }, 5000));
    EXPECT_TRUE(projectRows().contains(QStringLiteral("Atlas")));
}

} // namespace
