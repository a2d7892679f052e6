/*
 * Sets up the settings page for tests. The route table puts the real profile page at /userProfile
 * among the authentication routes and routes made by stubRoute. SetUp keeps a subscription to the
 * authenticated user stream for the whole test. A test calls signIn first, which waits until the
 * cached user record is the new account's and its database is open, and then openSettings, which
 * waits for the route, the transition and the page's open sequence. breakDatabase and mendDatabase
 * bracket a step meant to fail, and rows reads the user's database file through a connection of
 * its own.
 */
#pragma once
// The settings page's test fixture: the real page in a window with the router, the
// application's Firebase stack and the local backend in this process, the user's own local
// database. Controls are found by their text id (objectName) or accessible name and used by
// clicking and typing.

#include "screen_fixture.h"

#include "app_state.h"
#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_manager.h"
#include "components/project_sheets/project_sheets.h"
#include "custom_code/actions/memory_actions.h"
#include "custom_code/actions/project_actions.h"
#include "firebase_emulators.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "flutter_flow/ui/nav/nav.h"
#include "pages/user_profile/account_deletion.h"
#include "pages/user_profile/masking_card.h"
#include "pages/user_profile/memory_card.h"
#include "pages/user_profile/projects_card.h"
#include "pages/user_profile/user_profile_widget.h"
#include "solvane_auth_flow/auth_flow_routes.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;

namespace user_profile_testing {

// Wraps a number as a one-key object, the form the tests give a user document's numeric fields in:
// number(12.5) gives {"doubleValue": 12.5}.
inline nlohmann::ordered_json number(double value) {
    return {{"doubleValue", value}};
}

class UserProfilePageTest : public ScreenFixture {
protected:
    std::vector<FFRoute> screenRoutes() override {
        std::vector<FFRoute> routes = authFlowRoutes();
        // Advances only when nothing was erased, since erase hands back the iterator to the next
        // route; a plain ++it after an erase would skip a route or run past the end.
        for (auto it = routes.begin(); it != routes.end();) {
            // The sign-in screens the page leaves for are stand-ins here.
            it = it->name == QStringLiteral("auth_3_Login") || it->name == QStringLiteral("auth_3_Create")
                     ? routes.erase(it)
                     : std::next(it);
        }
        // The two sign-in routes erased above come back here from stubRoute, so each route name is
        // in the table exactly once.
        for (const char* name :
             {"MultiPromptWorkspace", "ChatHistory", "PaymentPage", "auth_3_Login", "auth_3_Create"}) {
            routes.push_back(stubRoute(QString::fromLatin1(name)));
        }
        routes.emplace_back(QStringLiteral("UserProfile"), QStringLiteral("/userProfile"),
                            [](const FFParameters&) { return pageOf<UserProfileWidget>(); });
        // After sign-out the tests call router->go("/"), so a route must answer at the root path.
        routes.push_back(stubRoute(QStringLiteral("_initialize"), QStringLiteral("/")));
        return routes;
    }
    QSize windowSize() const override { return {1280, 900}; }

    void SetUp() override {
        ScreenFixture::SetUp();
        // A fatal failure in the base SetUp leaves no usable window or backend, so nothing more is
        // set up.
        if (HasFatalFailure()) {
            return;
        }
        userDocs = authenticatedUserStream().subscribe(&window, [] {});
    }

    // A verified account with its user document, signed in, its own database open.
    void signIn(const std::string& email, nlohmann::ordered_json fields) {
        uid = signInUser(email, std::move(fields));
        const QString path = QStringLiteral("users/") + QString::fromStdString(uid);
        // A test may sign in several accounts one after another, so it waits (up to 5 s) for the
        // record of this uid and not just for any record.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return cachedUserRecord().has_value() && cachedUserRecord()->reference().path() == path; },
            5000));
        await(openUserDatabase(QString::fromStdString(uid)));
    }

    UserProfileWidget* openSettings() {
        router->go(QStringLiteral("/userProfile"));
        // Waits up to 8 s for both the location and the end of the transition. On a timeout the
        // EXPECT fails and the result may be null, so callers ASSERT on it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return router->location() == QStringLiteral("/userProfile") && !router->isAnimating(); },
            8000));
        auto* page = qobject_cast<UserProfileWidget*>(router->currentPage());
        EXPECT_NE(page, nullptr);
        if (page) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return page->openSequenceDone(); }, 8000));
        }
        return page;
    }
    // Polls for the first child of type T under the window that is visible, and gives nullptr if
    // none shows within 5 s.
    template <typename T> T* waitLayer() {
        T* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                found = window.findChild<T*>();
                return found != nullptr && found->isVisible();
            },
            5000);
        return shown ? found : nullptr;
    }
    // Answers the confirmation dialog that is open: the second button when `accept`.
    void answerConfirm(bool accept) {
        auto* dialog = waitLayer<FFConfirmDialog>();
        ASSERT_TRUE(dialog);
        click(accept ? dialog->acceptButton() : dialog->refuseButton());
        // Waits until the dialog is gone, so the next waitLayer or click does not meet the dialog
        // just answered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<FFConfirmDialog*>() == nullptr; }, 5000));
    }
    QString userDbPath() const {
        return QDir(appData.path())
            .filePath(QStringLiteral("databases/solvane_%1.db").arg(QString::fromStdString(uid)));
    }
    // Opens its own connection to the user's file on each call, so it is independent of the one
    // breakDatabase closes.
    std::vector<SqliteRow> rows(const QString& sql) {
        auto db = await(SqliteDatabase::open(userDbPath()));
        return await(db->query(sql));
    }
    // Every statement on the open database fails until the database is opened again.
    void breakDatabase() { SQLiteManager::closeDatabase(); }
    // Reopens the same user's database, after which statements succeed again.
    void mendDatabase() { await(openUserDatabase(QString::fromStdString(uid))); }

    QMetaObject::Connection userDocs;
    std::string uid;
};

} // namespace user_profile_testing
