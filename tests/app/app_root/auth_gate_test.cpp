// The account gate between sign-in and the work screens: it opens the user's own database,
// then hands over by account type; a failed step leaves the user a way on.

#include "root_fixture.h"
#include "screen_driver.h"

#include "flutter_flow/ui/ff_percent_ring.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

#include <QDir>
#include <QLabel>

using namespace solvane::testing;

namespace {

// The gate and the routes it leads to (the stub pages stand for other screens).
std::vector<FFRoute> gateRoutes(const QStringList& missing = {}) {
    std::vector<FFRoute> routes;
    routes.emplace_back(QStringLiteral("AuthGate"), QStringLiteral("/authGate"),
                        [](const FFParameters&) { return pageOf<AuthGateWidget>(); });
    routes.push_back(stubRoute(QStringLiteral("Other")));
    const std::pair<const char*, const char*> targets[] = {
        {"auth_3_verifyemail", "/auth3Verifyemail"},
        {"MultiPromptWorkspace", "/multiPromptWorkspace"},
        {"PaymentPage", "/paymentPage"},
        {"auth_3_Login", "/auth3Login"},
    };
    for (const auto& [name, path] : targets) {
        if (!missing.contains(QLatin1String(name))) {
            routes.push_back(stubRoute(QLatin1String(name), QLatin1String(path)));
        }
    }
    return routes;
}

class AuthGateTest : public RootFixture {
protected:
    void SetUp() override {
        RootFixture::SetUp();
        prepareServices();
        userStream =
            solvaneFirebaseUserStream([this](const SolvaneFirebaseUser& user) { notifier.update(user); });
        notifier.stopShowingSplashImage();
    }
    void TearDown() override {
        router.reset();
        userStream.reset();
        RootFixture::TearDown();
    }

    // Signs a user in whose document holds the account type (none: no such field).
    QString signIn(const std::string& email, const std::optional<std::string>& accountType) {
        const std::string uid = addAccount(email, "password1", true);
        nlohmann::ordered_json fields = {{"uid", {{"stringValue", uid}}},
                                         {"email", {{"stringValue", email}}}};
        if (accountType) {
            fields["account_type"] = {{"stringValue", *accountType}};
        }
        solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + uid, fields);
        prepareAuthEvent();
        EXPECT_TRUE(
            await(authManager().signInWithEmail(QString::fromStdString(email), QStringLiteral("password1"))));
        const QString id = QString::fromStdString(uid);
        EXPECT_TRUE(QTest::qWaitFor([&] { return currentUserUid() == id; }, 5000));
        return id;
    }

    FFRouter& openGate(const QStringList& missingRoutes = {}) {
        router = std::make_unique<FFRouter>(notifier, gateRoutes(missingRoutes),
                                            FFRouterOptions{QStringLiteral("/authGate"), {}});
        router->resize(800, 600);
        router->show();
        return *router;
    }

    AuthGateWidget* gate() const {
        for (int i = 0; i < router->depth(); ++i) {
            if (auto* page = qobject_cast<AuthGateWidget*>(router->pageAt(i))) {
                return page;
            }
        }
        return nullptr;
    }

    FFButtonWidget* button(const QString& textId) const {
        AuthGateWidget* g = gate();
        return g ? g->findChild<FFButtonWidget*>(textId) : nullptr;
    }

    // Both the user's file and the shared one cannot be made any more.
    void blockDatabases(const QString& uid) {
        ASSERT_TRUE(
            QDir().mkpath(databaseFile(QStringLiteral("solvane_") + uid) + QStringLiteral(".seeding")));
        ASSERT_TRUE(QFile::remove(databaseFile(QStringLiteral("solvane_local"))));
        ASSERT_TRUE(
            QDir().mkpath(databaseFile(QStringLiteral("solvane_local")) + QStringLiteral(".seeding")));
    }
    // The sentence under the ring that says what failed; empty while none is shown.
    QString failureSentence() {
        auto* label = gate() ? gate()->findChild<QLabel*>(QStringLiteral("gateFailureText")) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    void unblockDatabases(const QString& uid) {
        ASSERT_TRUE(QDir(databaseFile(QStringLiteral("solvane_") + uid) + QStringLiteral(".seeding"))
                        .removeRecursively());
        ASSERT_TRUE(QDir(databaseFile(QStringLiteral("solvane_local")) + QStringLiteral(".seeding"))
                        .removeRecursively());
    }

    // The file of the open database; empty while none is open (a switch is under way).
    static QString openDatabase() {
        try {
            return SQLiteManager::database()->path();
        } catch (const SqliteError&) {
            return {};
        }
    }

    AppStateNotifier notifier;
    std::unique_ptr<SolvaneFirebaseUserStream> userStream;
    std::unique_ptr<FFRouter> router;
};

// Every account type leads where it should, after the user's own database was opened: go
// replaces the gate, push keeps it beneath.
TEST_F(AuthGateTest, HandsOverByAccountTypeOnTheUsersOwnDatabase) {
    struct Case {
        std::optional<std::string> accountType;
        QString location;
        int depth;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("/auth3Verifyemail"), 1},
        {std::string(), QStringLiteral("/auth3Verifyemail"), 1},
        {std::string("corp_member"), QStringLiteral("/multiPromptWorkspace"), 2},
        {std::string("solvane_solo"), QStringLiteral("/paymentPage"), 2},
        {std::string("corp_admin"), QStringLiteral("/multiPromptWorkspace"), 1},
        {std::string("Corp_Member"), QStringLiteral("/multiPromptWorkspace"), 1}, // exact comparison
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string label = c.accountType ? "type '" + *c.accountType + "'" : "no type";
        SCOPED_TRACE(label);
        const QString uid = signIn("gate" + std::to_string(++n) + "@solvane.ae", c.accountType);
        FFRouter& r = openGate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.location() == c.location; }, 5000))
            << r.location().toStdString();
        ASSERT_TRUE(settled(r));
        EXPECT_EQ(r.depth(), c.depth);
        if (c.depth == 2) {
            EXPECT_EQ(r.stateAt(0).location, QStringLiteral("/authGate"));
        }
        EXPECT_EQ(SQLiteManager::database()->path(), databaseFile(QStringLiteral("solvane_") + uid));
        EXPECT_TRUE(notices.notices.empty());
        router.reset();
    }
}

// A user document that has not arrived yet counts as no account type.
TEST_F(AuthGateTest, MissingCachedDocumentLeadsToVerification) {
    signIn("early@solvane.ae", std::string("corp_admin"));
    cachedUserRecord().reset();
    FFRouter& r = openGate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.location() == QStringLiteral("/auth3Verifyemail"); }, 5000));
}

// When neither the user's nor the shared database opens, the gate says so and offers to try
// again or to go back to the log-in; trying again after the cause is gone hands over.
TEST_F(AuthGateTest, DatabaseFailureShowsTheErrorAndLetsTheUserRetry) {
    const QString uid = signIn("blocked@solvane.ae", std::string("corp_admin"));
    blockDatabases(uid);
    FFRouter& r = openGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate() && gate()->showsRecovery(); }, 5000));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_TRUE(notices.notices[0].text.startsWith(QStringLiteral("Error: ")))
        << notices.notices[0].text.toStdString();
    EXPECT_EQ(notices.notices[0].duration, std::chrono::milliseconds(4000));
    EXPECT_TRUE(log.contains(QStringLiteral("Account gate: could not open the local database")));
    EXPECT_EQ(r.location(), QStringLiteral("/authGate"));
    // What failed stays said on the screen after the passing notice has gone.
    EXPECT_EQ(failureSentence(),
              QStringLiteral("Your data on this computer could not be opened. Press Continue "
                             "to try again, or log in again."));

    FFButtonWidget* retry = button(QStringLiteral("74orivup"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Continue"));
    EXPECT_TRUE(retry->isVisible());
    unblockDatabases(uid);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return r.location() == QStringLiteral("/multiPromptWorkspace"); }, 5000));
    EXPECT_EQ(SQLiteManager::database()->path(), databaseFile(QStringLiteral("solvane_") + uid));
}

TEST_F(AuthGateTest, BackToLogInSignsOutAndOpensTheLogIn) {
    const QString uid = signIn("stuck@solvane.ae", std::string("corp_admin"));
    blockDatabases(uid);
    FFRouter& r = openGate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate() && gate()->showsRecovery(); }, 5000));
    FFButtonWidget* login = button(QStringLiteral("cj8unv7p"));
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->accessibleName(), QStringLiteral("Login"));
    QTest::mouseClick(login, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.location() == QStringLiteral("/auth3Login"); }, 5000));
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(currentUserUid(), QString());
}

// A screen the table does not have yet is an error the user sees, not a silent stop.
TEST_F(AuthGateTest, MissingTargetRouteIsShownAsAnError) {
    signIn("admin@solvane.ae", std::string("corp_admin"));
    FFRouter& r = openGate({QStringLiteral("MultiPromptWorkspace")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate() && gate()->showsRecovery(); }, 5000));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("Error: no route named MultiPromptWorkspace"));
    EXPECT_EQ(r.location(), QStringLiteral("/authGate"));
    EXPECT_EQ(
        failureSentence(),
        QStringLiteral("The next page could not be opened. Press Continue to try again, or log in again."));
}

// A gate that is no longer shown when the database is open navigates nowhere.
TEST_F(AuthGateTest, GateLeftMeanwhileNavigatesNowhere) {
    const QString uid = signIn("moved@solvane.ae", std::string("corp_admin"));
    FFRouter& r = openGate();
    r.go(QStringLiteral("/other"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return openDatabase() == databaseFile(QStringLiteral("solvane_") + uid); }, 5000));
    ASSERT_TRUE(settled(r));
    QTest::qWait(50);
    EXPECT_EQ(r.location(), QStringLiteral("/other"));
    EXPECT_EQ(r.depth(), 1);
}

// The ring's text follows the language; Arabic has none.
TEST_F(AuthGateTest, RingTextFollowsTheLanguage) {
    signIn("ring@solvane.ae", std::string("corp_admin"));
    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("ar")));
    AuthGateWidget gateWidget;
    auto* ring = gateWidget.findChild<FFPercentRing*>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->centerText(), QString());
    EXPECT_EQ(ring->percent(), 0.5);
    EXPECT_EQ(ring->radius(), 60);
    EXPECT_EQ(ring->lineWidth(), 12);
    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&gateWidget, &change);
    EXPECT_EQ(ring->centerText(), QStringLiteral("50%"));
    EXPECT_EQ(ring->accessibleName(), QStringLiteral("50%"));
}

} // namespace
