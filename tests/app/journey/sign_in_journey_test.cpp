// The sign-in walk: a new user opens the program for the first time, creates an account,
// verifies the address through the e-mail's link, passes the account gate into the workspace,
// logs out, mistypes the password, resets it through the e-mail and logs in again.

#include "journey_support.h"

#include "auth/auth_util.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>

using namespace std::chrono_literals;

namespace solvane::journey {
namespace {

const QString kWrongCredentials =
    QStringLiteral("Error: The supplied auth credential is incorrect, malformed or has expired");

TEST_F(JourneyTest, NewUserFromFirstStartToTheWorkspace) {
    // First start: the spinner is the first frame and stays for the splash second, although
    // the signed-out state is known long before.
    ASSERT_TRUE(startProgram());
    EXPECT_TRUE(firstFrameWasSpinner());
    EXPECT_EQ(find(QStringLiteral("e56bqkdf")), nullptr) << "nothing to act on under the spinner";
    ASSERT_TRUE(QTest::qWaitFor([&] { return spinnerGoneAt().has_value(); }, kPatience));
    EXPECT_GE(*spinnerGoneAt() - rootShownAt(), scaledMilliseconds(1000ms));

    // Nobody is signed in: the page of "/" is the create-account screen.
    ASSERT_TRUE(waitForLocation(QStringLiteral("/")));
    EXPECT_NE(qobject_cast<Auth3CreateWidget*>(page()), nullptr);

    // Sign-up; Continue before the link was followed is refused with a notice.
    const JourneyUser mona = newUser();
    ASSERT_TRUE(type(QStringLiteral("Full Name"), mona.name));
    // The country from the keyboard alone: Tab from the name reaches the drop-down, typing
    // searches, the arrows walk what is left and Return chooses; its value is the choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* country = waitFor(QStringLiteral("k0x9c5a4"));
    ASSERT_NE(country, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return country->hasFocus(); }, kPatience)) << "Tab did not reach it";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("united"));
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    QAccessibleInterface* countryAccessible = QAccessible::queryAccessibleInterface(country);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return countryAccessible->text(QAccessible::Value) == QStringLiteral("United Kingdom"); },
        kPatience))
        << "the drop-down's value is \"" << countryAccessible->text(QAccessible::Value).toStdString() << "\"";
    EXPECT_EQ(countryAccessible->text(QAccessible::Name), QStringLiteral("Country"));
    ASSERT_TRUE(type(QStringLiteral("Email"), mona.email));
    ASSERT_TRUE(type(QStringLiteral("cjimg5hp"), mona.password));
    ASSERT_TRUE(type(QStringLiteral("Confirm Password"), mona.password));
    ASSERT_TRUE(click(QStringLiteral("Create Account")));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/auth3Verifyemail")));
    ASSERT_TRUE(click(QStringLiteral("Continue")));
    EXPECT_TRUE(
        waitForNotice(QStringLiteral("Not verified yet. Click the link in your email, then try again.")));

    // The address is verified through the e-mail's link; Continue passes the gate. Here the
    // data on this computer cannot be opened at first (a folder stands where the files go): the
    // gate says in a sentence what failed and what its two buttons do, and Continue tries again
    // once the cause is gone, handing a member of an active company over to the workspace.
    ASSERT_TRUE(verifyAddressThroughMail(mona.email));
    const QDir databases(SQLiteManager::databasesFolder());
    const QString blockers[] = {
        databases.filePath(QStringLiteral("solvane_") + currentUserUid() + QStringLiteral(".db.seeding")),
        databases.filePath(QStringLiteral("solvane_local.db.seeding"))};
    ASSERT_TRUE(QFile::remove(databases.filePath(QStringLiteral("solvane_local.db"))));
    for (const QString& blocker : blockers) {
        ASSERT_TRUE(QDir().mkpath(blocker));
    }
    ASSERT_TRUE(click(QStringLiteral("Continue")));
    const QString failure = QStringLiteral(
        "Your data on this computer could not be opened. Press Continue to try again, or log in again.");
    ASSERT_TRUE(waitForText(failure));
    EXPECT_EQ(router()->location(), QStringLiteral("/authGate"));
    EXPECT_NE(find(QStringLiteral("Login")), nullptr) << "the way back to the log-in is offered";
    for (const QString& blocker : blockers) {
        ASSERT_TRUE(QDir(blocker).removeRecursively());
    }
    ASSERT_TRUE(click(QStringLiteral("74orivup")));
    ASSERT_TRUE(waitForHandOver(QStringLiteral("MultiPromptWorkspace")));
    EXPECT_NE(qobject_cast<MultiPromptWorkspaceWidget*>(page()), nullptr);
    // Pushed over the gate, which stays beneath.
    ASSERT_EQ(router()->depth(), 2);
    EXPECT_EQ(router()->stateAt(0).location, QStringLiteral("/authGate"));
}

TEST_F(JourneyTest, LogOutMistypedPasswordResetThroughTheMailAndLogInAgain) {
    ASSERT_TRUE(startProgram());
    const JourneyUser mona = newUser();
    ASSERT_TRUE(signUpAndVerify(mona));
    ASSERT_TRUE(logOut());

    // A mistyped password: the refusal is told, and the log-in screen stays with the input.
    JourneyUser mistyped = mona;
    mistyped.password += QStringLiteral("x");
    ASSERT_TRUE(type(QStringLiteral("Email"), mistyped.email));
    ASSERT_TRUE(type(QStringLiteral("Password"), mistyped.password));
    ASSERT_TRUE(click(QStringLiteral("3dvpvmr7")));
    ASSERT_TRUE(waitForNotice(kWrongCredentials));
    EXPECT_EQ(router()->location(), QStringLiteral("/auth3Login"));

    // The password is reset through the e-mail's link.
    ASSERT_TRUE(click(QStringLiteral("l20mju52")));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/auth3ForgotPassword")));
    ASSERT_TRUE(type(QStringLiteral("Your email address..."), mona.email));
    ASSERT_TRUE(click(QStringLiteral("Send Reset Link")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Password reset email sent")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Password reset link sent. Check your email.")));
    ASSERT_TRUE(waitForLocation(QStringLiteral("/auth3Login")));
    JourneyUser renewed = mona;
    renewed.password = QStringLiteral("renewed-") + mona.password;
    ASSERT_TRUE(resetPasswordThroughMail(mona.email, renewed.password));

    // The old password no longer opens the account; the new one does, straight to the workspace.
    ASSERT_TRUE(type(QStringLiteral("Email"), mona.email));
    ASSERT_TRUE(type(QStringLiteral("Password"), mona.password));
    ASSERT_TRUE(click(QStringLiteral("Login")));
    ASSERT_TRUE(waitForNotice(kWrongCredentials));
    ASSERT_TRUE(logIn(renewed));
    EXPECT_NE(qobject_cast<MultiPromptWorkspaceWidget*>(page()), nullptr);
}

} // namespace
} // namespace solvane::journey
