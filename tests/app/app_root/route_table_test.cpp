// The application's route table: "/" depends on the sign-in state, a location without route
// shows the page of "/", and no route asks for a sign-in.

#include "root_fixture.h"

#include "flutter_flow/ui/nav/nav.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

using namespace solvane::testing;

namespace {

SolvaneFirebaseUser someone() {
    solvane::plugins::FirebaseUser user;
    user.uid = QStringLiteral("u1");
    return SolvaneFirebaseUser::fromFirebaseUser(user);
}

class RouteTableTest : public RootFixture {
protected:
    std::unique_ptr<FFRouter> open(bool signedIn, const QString& location) {
        notifier.update(signedIn ? someone() : SolvaneFirebaseUser());
        notifier.stopShowingSplashImage();
        std::unique_ptr<FFRouter> router(createRouter(notifier));
        router->resize(800, 600);
        router->show();
        router->go(location);
        EXPECT_TRUE(settled(*router));
        return router;
    }

    AppStateNotifier notifier;
};

TEST_F(RouteTableTest, InitialAndUnknownLocationsFollowTheSignInState) {
    // A signed-in user without a user document yet has no account type, so the gate (the page
    // of "/") hands over to the e-mail verification screen; nobody signed in creates an account.
    struct Case {
        bool signedIn;
        QString location;
        bool gate;
    };
    const Case cases[] = {
        {true, QStringLiteral("/"), true},
        {false, QStringLiteral("/"), false},
        {true, QStringLiteral("/no/such/screen"), true},
        {false, QStringLiteral("/no/such/screen"), false},
        // The gate's own route needs no sign-in either.
        {false, QStringLiteral("/authGate"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString() + (c.signedIn ? " signed in" : " signed out"));
        auto router = open(c.signedIn, c.location);
        EXPECT_FALSE(router->showsSpinnerAt(0));
        EXPECT_NE(router->currentPage(), nullptr);
        if (c.gate) {
            EXPECT_EQ(router->location(), QStringLiteral("/auth3Verifyemail"));
            EXPECT_NE(qobject_cast<Auth3VerifyemailWidget*>(router->currentPage()), nullptr);
        } else {
            EXPECT_EQ(router->location(), c.location);
            EXPECT_NE(qobject_cast<Auth3CreateWidget*>(router->currentPage()), nullptr);
        }
    }
}

// The table starts at "/" and knows the sign-in screens by name.
TEST_F(RouteTableTest, StartsAtTheInitialRouteAndNamesTheGate) {
    notifier.update(SolvaneFirebaseUser());
    std::unique_ptr<FFRouter> router(createRouter(notifier));
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    EXPECT_TRUE(router->showsSpinnerAt(0)); // splash still on
    EXPECT_EQ(router->namedLocation(QStringLiteral("_initialize")), QStringLiteral("/"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("AuthGate")), QStringLiteral("/authGate"));
    const auto routes = appRoutes(notifier);
    QStringList names;
    for (const FFRoute& route : routes) {
        names << route.name;
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("_initialize"), QStringLiteral("MultiPromptWorkspace"),
                                  QStringLiteral("ChatHistory"), QStringLiteral("UserProfile"),
                                  QStringLiteral("auth_3_Create"), QStringLiteral("auth_3_Login"),
                                  QStringLiteral("auth_3_ForgotPassword"), QStringLiteral("PaymentPage"),
                                  QStringLiteral("CorporateOnboarding"), QStringLiteral("AuthGate"),
                                  QStringLiteral("auth_3_verifyemail")}));
    EXPECT_EQ(router->namedLocation(QStringLiteral("CorporateOnboarding"), {},
                                    {{QStringLiteral("planKey"), QStringLiteral("business")}}),
              QStringLiteral("/corporateOnboarding?planKey=business"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("auth_3_Login")), QStringLiteral("/auth3Login"));
    EXPECT_EQ(router->namedLocation(QStringLiteral("UserProfile")), QStringLiteral("/userProfile"));
    for (const FFRoute& route : routes) {
        EXPECT_FALSE(route.requireAuth) << route.name.toStdString();
    }
}

// The workspace needs no sign-in either: a signed-out user who goes there gets the page.
TEST_F(RouteTableTest, TheWorkspaceOpensByItsPathWithoutSignIn) {
    qputenv("SOLVANE_OPENROUTER_BASE", "http://127.0.0.1:1"); // the page's catalogue call fails at once
    auto router = open(false, QStringLiteral("/multiPromptWorkspace"));
    EXPECT_EQ(router->location(), QStringLiteral("/multiPromptWorkspace"));
    EXPECT_NE(qobject_cast<MultiPromptWorkspaceWidget*>(router->currentPage()), nullptr);
    EXPECT_EQ(router->namedLocation(QStringLiteral("MultiPromptWorkspace")),
              QStringLiteral("/multiPromptWorkspace"));
    auto* page = qobject_cast<MultiPromptWorkspaceWidget*>(router->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->pageOpenFinished(); }, 5000));
    qunsetenv("SOLVANE_OPENROUTER_BASE");
}

} // namespace
