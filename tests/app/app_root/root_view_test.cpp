// The root view: the start-up spinner, the first route by sign-in state, and the language and
// theme mode restored at start and switched live.

#include "root_fixture.h"

#include "flutter_flow/preferences.h"
#include "my_app.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"
#include "solvane_auth_flow/notice_overlay.h"

#include <QElapsedTimer>

using namespace solvane::testing;

namespace {

class RootViewTest : public RootFixture {
protected:
    std::unique_ptr<MyAppState> start() {
        auto app = std::make_unique<MyAppState>(&notifier);
        app->resize(1280, 720);
        app->show();
        return app;
    }

    QStringList accessibleNames(QWidget* root) {
        QStringList names;
        for (QWidget* child : root->findChildren<QWidget*>()) {
            if (child->isVisible() && !child->accessibleName().isEmpty()) {
                names << child->accessibleName();
            }
        }
        return names;
    }

    AppStateNotifier notifier;
};

// The spinner stays for the whole splash second even when the sign-in state is known at once;
// then a signed-out user gets the page of "/" for nobody signed in.
TEST_F(RootViewTest, SpinnerForTheSplashSecondThenTheSignedOutPage) {
    prepareServices();
    solvane::setAnimationTimeScale(0.2); // the second becomes 200 ms
    QElapsedTimer clock;
    clock.start();
    auto app = start();
    notifier.update(SolvaneFirebaseUser()); // known before the splash ends
    FFRouter* router = app->router();
    ASSERT_NE(router, nullptr);
    EXPECT_TRUE(router->showsSpinnerAt(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !router->showsSpinnerAt(0); }, 5000));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_EQ(qobject_cast<AuthGateWidget*>(router->currentPage()), nullptr);
    // The signed-out state from Firebase itself arrives too (after its debounce).
    EXPECT_TRUE(QTest::qWaitFor([&] { return signedInUser().has_value(); }, 5000));
    EXPECT_FALSE(notifier.loggedIn());
}

// Until the first sign-in state arrives the spinner stays, however long the splash is over.
TEST_F(RootViewTest, SpinnerUntilTheFirstSignInState) {
    prepareServices();
    // The signed-out state from Firebase is held back far longer than the test runs.
    solvane::auth_testing::setSignedOutDebounce(std::chrono::minutes(10));
    auto app = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier.showSplashImage(); }, 5000)); // splash over
    EXPECT_TRUE(app->router()->showsSpinnerAt(0));
    notifier.update(SolvaneFirebaseUser()); // the first state arrives
    EXPECT_FALSE(app->router()->showsSpinnerAt(0));
}

// First start: nothing stored, so English (the system language in tests) and the system's
// theme; a stored "ar" and dark theme make the very first page Arabic, mirrored and dark.
TEST_F(RootViewTest, LanguageAndThemeAreRestored) {
    struct Case {
        std::optional<QString> language;
        std::optional<bool> dark;
        QString expectedLanguage;
        ThemeMode expectedMode;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("en"), ThemeMode::system},
        {QStringLiteral("ar"), true, QStringLiteral("ar"), ThemeMode::dark},
        {QStringLiteral("en"), false, QStringLiteral("en"), ThemeMode::light},
        {QString(), std::nullopt, QStringLiteral("en"), ThemeMode::system}, // empty counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedLanguage.toStdString());
        FlutterFlowTheme::resetForTests();
        FFLocalizations::resetForTests();
        auto& prefs = solvane::Preferences::instance();
        prefs.clear();
        if (c.language) {
            prefs.setString(QStringLiteral("__locale_key__"), *c.language);
        }
        if (c.dark) {
            prefs.setBool(QStringLiteral("__theme_mode__"), *c.dark);
        }
        prepareServices();
        auto app = start();
        EXPECT_EQ(app->themeMode(), c.expectedMode);
        EXPECT_EQ(FFLocalizations::currentLocale().languageCode, c.expectedLanguage);
        const bool arabic = c.expectedLanguage == QLatin1String("ar");
        EXPECT_EQ(app->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(QApplication::layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        if (c.expectedMode != ThemeMode::system) {
            const Brightness b = c.expectedMode == ThemeMode::dark ? Brightness::dark : Brightness::light;
            EXPECT_EQ(FlutterFlowTheme::ambientBrightness(), b);
            EXPECT_EQ(app->palette().color(QPalette::Window), FlutterFlowTheme::of(b)->primaryBackground());
        }
    }
}

// The switches reach the root from any page, redraw the pages shown and are stored.
TEST_F(RootViewTest, LanguageAndThemeSwitchLiveAndAreStored) {
    prepareServices();
    solvane::plugins::FirebaseUser user;
    user.uid = QStringLiteral("u1");
    notifier.update(SolvaneFirebaseUser::fromFirebaseUser(user));
    auto app = start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return qobject_cast<AuthGateWidget*>(app->router()->currentPage()); }, 5000));
    QWidget* page = app->router()->currentPage();
    EXPECT_TRUE(accessibleNames(page).contains(QStringLiteral("50%")));

    setAppLanguage(page, QStringLiteral("ar"));
    EXPECT_EQ(solvane::Preferences::instance().getString(QStringLiteral("__locale_key__")),
              QStringLiteral("ar"));
    EXPECT_EQ(FFLocalizations::currentLocale().languageCode, QStringLiteral("ar"));
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(accessibleNames(page).contains(QStringLiteral("50%"))); // no ring text in Arabic

    setDarkModeSetting(page, ThemeMode::dark);
    EXPECT_EQ(solvane::Preferences::instance().getBool(QStringLiteral("__theme_mode__")), true);
    EXPECT_EQ(FlutterFlowTheme::ambientBrightness(), Brightness::dark);
    EXPECT_EQ(page->palette().color(QPalette::Window),
              FlutterFlowTheme::of(Brightness::dark)->primaryBackground());

    // Back to the system's choice: the platform's light palette, not the dark one set just now.
    setDarkModeSetting(page, ThemeMode::system);
    EXPECT_FALSE(solvane::Preferences::instance().contains(QStringLiteral("__theme_mode__")));
    EXPECT_EQ(FlutterFlowTheme::ambientBrightness(), Brightness::light);
    EXPECT_EQ(page->palette().color(QPalette::Window),
              FlutterFlowTheme::of(Brightness::light)->primaryBackground());
    setAppLanguage(page, QStringLiteral("en"));
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(accessibleNames(page).contains(QStringLiteral("50%")));
}

TEST_F(RootViewTest, RootIsFoundFromInsideAndMissingOutside) {
    prepareServices();
    auto app = start();
    QWidget inner(app.get());
    EXPECT_EQ(&MyApp::of(&inner), app.get());
    QWidget outside;
    EXPECT_THROW(MyApp::of(&outside), std::logic_error);
    EXPECT_THROW(setAppLanguage(&outside, QStringLiteral("ar")), std::logic_error);
    // The notices are drawn over the root view and reach the user from the sign-in layer.
    ASSERT_NE(app->notices(), nullptr);
    EXPECT_EQ(solvane::noticeSink(), app->notices());
    app->notices()->showNotice(QStringLiteral("hello"), std::chrono::milliseconds(4000));
    EXPECT_EQ(app->notices()->currentText(), QStringLiteral("hello"));
    EXPECT_TRUE(app->notices()->isVisible());
}

} // namespace
