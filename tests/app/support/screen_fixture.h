#pragma once
// The screens of a signed-in user as a person uses them: real pages in a window with the
// router, the application's Firebase stack, Cloud Functions and the local backend in this
// process, a fresh application-data folder for the user's database, English, and every
// animation shrunk. A fixture names its routes; the pages they lead to are stand-ins.

#include "app_firebase_fixture.h"
#include "screen_driver.h"

#include "auth/auth_util.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QTemporaryDir>

namespace solvane::testing {

class ScreenFixture : public AppFirebaseFixture, protected ScreenDriver {
protected:
    // The routes of the window's router; the first page is the one at "/".
    virtual std::vector<FFRoute> screenRoutes() = 0;
    virtual QSize windowSize() const { return {1280, 800}; }

    void SetUp() override {
        AppFirebaseFixture::SetUp();
        ASSERT_TRUE(appData.isValid());
        qputenv("SOLVANE_FUNCTIONS_EMULATOR_HOST", QByteArray::fromStdString(backend.hostPort()));
        registerWindowsFunctions();
        KnownFolders::setApplicationDataOverride(appData.path());
        SQLiteManager::resetForTests();
        setAnimationTimeScale(0.01);
        FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));

        // As the root view does: the sign-in state reaches signedInUser (and the router).
        userStream =
            solvaneFirebaseUserStream([this](const SolvaneFirebaseUser& user) { notifier.update(user); });
        notifier.update(SolvaneFirebaseUser());
        notifier.stopShowingSplashImage();
        ASSERT_TRUE(showRouter(notifier, screenRoutes(), windowSize()));
    }

    void TearDown() override {
        closeRouter();
        userStream.reset();
        AppStateNotifier::instance().update(SolvaneFirebaseUser()); // the next sign-in notifies again
        setAnimationTimeScale(1.0);
        applyLanguage(createLocale(QStringLiteral("en")));
        WindowsFirebaseFunctions::setIdTokenProvider({});
        FirebaseFunctionsPlatform::setInstance(nullptr);
        qunsetenv("SOLVANE_FUNCTIONS_EMULATOR_HOST");
        SQLiteManager::resetForTests();
        KnownFolders::setApplicationDataOverride(QString());
        AppFirebaseFixture::TearDown();
    }

    // A verified account with its user document (`fields` and its e-mail and uid), signed in
    // with a user record read. Returns its uid.
    std::string signInUser(const std::string& email,
                           nlohmann::ordered_json fields = nlohmann::ordered_json::object()) {
        const std::string uid = addAccount(email, "pw-123456", true);
        fields["email"] = text(email);
        fields["uid"] = text(uid);
        local_backend::setDocumentAsBackend(backend.state(), "users/" + uid, fields);
        EXPECT_TRUE(
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("pw-123456"))))
            << email;
        EXPECT_TRUE(QTest::qWaitFor([&] { return loggedIn() && cachedUserRecord(); }, 5000));
        return uid;
    }

    QTemporaryDir appData;
    AppStateNotifier notifier;
    std::unique_ptr<SolvaneFirebaseUserStream> userStream;
};

} // namespace solvane::testing
