#pragma once
// The settings page's test fixture: the real page in a window with the router, the
// application's Firebase stack and the local backend in this process, the user's own local
// database. Controls are found by their text id (objectName) or accessible name and used by
// clicking and typing.

#include "app_firebase_fixture.h"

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

class StubPage : public QLabel {
public:
    explicit StubPage(QString name)
        : QLabel(std::move(name)) {}
};

inline nlohmann::ordered_json text(const std::string& value) {
    return {{"stringValue", value}};
}
inline nlohmann::ordered_json number(double value) {
    return {{"doubleValue", value}};
}

class UserProfilePageTest : public AppFirebaseFixture {
protected:
    void SetUp() override {
        AppFirebaseFixture::SetUp();
        ASSERT_TRUE(appData.isValid());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(backend.hostPort()));
        solvane::registerWindowsFunctions();
        solvane::KnownFolders::setApplicationDataOverride(appData.path());
        SQLiteManager::resetForTests();
        solvane::setAnimationTimeScale(0.01);
        FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));

        userStream =
            solvaneFirebaseUserStream([this](const SolvaneFirebaseUser& user) { notifier.update(user); });
        notifier.update(SolvaneFirebaseUser());
        notifier.stopShowingSplashImage();
        std::vector<FFRoute> routes = authFlowRoutes();
        for (auto it = routes.begin(); it != routes.end();) {
            // The sign-in screens the page leaves for are stand-ins here.
            it = it->name == QStringLiteral("auth_3_Login") || it->name == QStringLiteral("auth_3_Create")
                     ? routes.erase(it)
                     : std::next(it);
        }
        for (const char* name :
             {"MultiPromptWorkspace", "ChatHistory", "PaymentPage", "auth_3_Login", "auth_3_Create"}) {
            const QString routeName = QString::fromLatin1(name);
            QString path = QStringLiteral("/") + routeName;
            path[1] = path[1].toLower();
            routes.emplace_back(routeName, path.remove(QLatin1Char('_')),
                                [routeName](const FFParameters&) { return pageOf<StubPage>(routeName); });
        }
        routes.emplace_back(QStringLiteral("UserProfile"), QStringLiteral("/userProfile"),
                            [](const FFParameters&) { return pageOf<UserProfileWidget>(); });
        routes.emplace_back(QStringLiteral("_initialize"), QStringLiteral("/"),
                            [](const FFParameters&) { return pageOf<StubPage>(QStringLiteral("root")); });
        FFRouterOptions options;
        options.initialLocation = QStringLiteral("/");
        router = new FFRouter(notifier, std::move(routes), options);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router);
        window.resize(1280, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        userDocs = authenticatedUserStream().subscribe(&window, [] {});
    }

    void TearDown() override {
        delete router;
        userStream.reset();
        window.hide();
        AppStateNotifier::instance().update(SolvaneFirebaseUser());
        solvane::setAnimationTimeScale(1.0);
        solvane::WindowsFirebaseFunctions::setIdTokenProvider({});
        solvane::FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
        SQLiteManager::resetForTests();
        solvane::KnownFolders::setApplicationDataOverride(QString());
        AppFirebaseFixture::TearDown();
    }

    // A verified account with its user document, signed in, its own database open.
    void signIn(const std::string& email, nlohmann::ordered_json fields) {
        uid = addAccount(email, "pw-123456", true);
        fields["email"] = text(email);
        fields["uid"] = text(uid);
        solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + uid, fields);
        const auto user =
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("pw-123456")));
        ASSERT_TRUE(user.has_value());
        const QString path = QStringLiteral("users/") + QString::fromStdString(uid);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return cachedUserRecord().has_value() && cachedUserRecord()->reference().path() == path; },
            5000));
        await(openUserDatabase(QString::fromStdString(uid)));
    }

    UserProfileWidget* openSettings() {
        router->go(QStringLiteral("/userProfile"));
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
    template <typename T = QWidget> T* control(const QString& name) {
        QWidget* page = router->currentPage();
        T* found = page ? page->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(found) << "no control " << name.toStdString();
        return found;
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    void click(const QString& name) { click(control<QWidget>(name)); }
    // Waits until a common button's action has ended.
    bool idle(FFPressable* button) {
        return QTest::qWaitFor([&] { return !button->busy(); }, 8000);
    }
    void type(QWidget* editor, const QString& typed) {
        editor->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->clear();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
            plain->clear();
        }
        QTest::keyClicks(editor, typed);
    }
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<FFConfirmDialog*>() == nullptr; }, 5000));
    }
    QStringList noticeTexts() const {
        QStringList texts;
        for (const auto& n : notices.notices) {
            texts << n.text;
        }
        return texts;
    }
    std::string functionPath(const std::string& name) {
        return "/" + backend.state().projectId + "/us-central1/" + name;
    }
    size_t requestCount(const std::string& path) { return backend.server().requestsTo(path).size(); }
    QString userDbPath() const {
        return QDir(appData.path())
            .filePath(QStringLiteral("databases/solvane_%1.db").arg(QString::fromStdString(uid)));
    }
    std::vector<SqliteRow> rows(const QString& sql) {
        auto db = await(SqliteDatabase::open(userDbPath()));
        return await(db->query(sql));
    }
    // Every statement on the open database fails until the database is opened again.
    void breakDatabase() { SQLiteManager::closeDatabase(); }
    void mendDatabase() { await(openUserDatabase(QString::fromStdString(uid))); }

    QTemporaryDir appData;
    AppStateNotifier notifier;
    std::unique_ptr<SolvaneFirebaseUserStream> userStream;
    QMetaObject::Connection userDocs;
    QWidget window;
    FFRouter* router = nullptr;
    std::string uid;
};

} // namespace user_profile_testing
