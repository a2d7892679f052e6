#include "app_firebase_fixture.h"

#include "backend/schema/users_record.h"
#include "flutter_flow/solvane_log.h"
#include "solvane_auth_flow/auth_user_stream_widget.h"

#include <QLabel>

using namespace solvane::testing;
using solvane::plugins::FirebaseAuthClient;

namespace {

class AuthManagerTest : public AppFirebaseFixture {
protected:
    std::string tokenPath = "/securetoken.googleapis.com/v1/token";

    std::optional<nlohmann::ordered_json> userDoc(const QString& uid) {
        return solvane::local_backend::documentFields(backend.state(), ("users/" + uid).toStdString());
    }
};

TEST_F(AuthManagerTest, SignUpWritesTheUserDocumentThenVerificationMailAndCheck) {
    const auto user = await(authManager().createAccountWithEmail(QStringLiteral("  new@solvane.ae \t"),
                                                                 QStringLiteral(" pw with blanks ")));
    ASSERT_TRUE(user);
    const QString uid = *user->uid();
    const auto doc = userDoc(uid);
    ASSERT_TRUE(doc);
    QStringList keys;
    for (const auto& [key, value] : doc->items()) {
        keys << QString::fromStdString(key);
    }
    keys.sort();
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("created_time"), QStringLiteral("email"), QStringLiteral("uid")}));
    EXPECT_EQ((*doc)["email"]["stringValue"], "new@solvane.ae");
    ASSERT_TRUE(cachedUserRecord());
    EXPECT_EQ(cachedUserRecord()->uid(), uid);
    // The address went trimmed, the password exactly as typed.
    EXPECT_TRUE(await(
        authManager().signInWithEmail(QStringLiteral("new@solvane.ae"), QStringLiteral(" pw with blanks "))));

    EXPECT_TRUE(await(sendVerificationEmail()));
    const auto mails = solvane::local_backend::sentEmails(backend.state());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].email, "new@solvane.ae");

    backend.server().clearRequests();
    EXPECT_FALSE(await(checkEmailVerified()));
    EXPECT_TRUE(backend.server().requestsTo(tokenPath).empty()); // not verified: no refresh
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "new@solvane.ae"));
    EXPECT_TRUE(await(checkEmailVerified()));
    EXPECT_EQ(backend.server().requestsTo(tokenPath).size(), 1u); // the forced refresh
    EXPECT_TRUE(await(sendVerificationEmail()));
    EXPECT_EQ(solvane::local_backend::sentEmails(backend.state()).size(), 1u); // verified: nothing sent
}

TEST_F(AuthManagerTest, SignInAndSignUpErrorsAlwaysShowANotice) {
    addAccount("taken@solvane.ae", "right-password");
    const QString credential =
        QStringLiteral("Error: The supplied auth credential is incorrect, malformed or has expired");
    struct Case {
        const char* name;
        bool signUp;
        QString email;
        QString password;
        QString notice;
    };
    const std::vector<Case> cases = {
        {"wrong password", false, QStringLiteral("taken@solvane.ae"), QStringLiteral("wrong-password"),
         credential},
        {"no account", false, QStringLiteral("nobody@solvane.ae"), QStringLiteral("wrong-password"),
         credential},
        {"in use", true, QStringLiteral("taken@solvane.ae"), QStringLiteral("another-pw"),
         QStringLiteral("Error: The email is already in use by a different account")},
        {"weak password", true, QStringLiteral("weak@solvane.ae"), QStringLiteral("123"),
         QStringLiteral("Error: Password should be at least 6 characters")},
        {"malformed address", true, QStringLiteral("no-at-sign"), QStringLiteral("abcdefgh"),
         QStringLiteral("Error: The email address is badly formatted.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices.notices.clear();
        const int dismissalsBefore = notices.dismissals;
        const auto result = c.signUp ? await(authManager().createAccountWithEmail(c.email, c.password))
                                     : await(authManager().signInWithEmail(c.email, c.password));
        EXPECT_FALSE(result);
        ASSERT_EQ(notices.notices.size(), 1u);
        EXPECT_EQ(notices.notices[0].text, c.notice);
        EXPECT_EQ(notices.notices[0].duration, std::chrono::milliseconds(4000));
        EXPECT_EQ(notices.dismissals, dismissalsBefore + 1);
        EXPECT_FALSE(notices.notices[0].text.contains(c.password));
    }
    EXPECT_FALSE(FirebaseAuthClient::instance().currentUser());
}

TEST_F(AuthManagerTest, PasswordResetShowsItsNotices) {
    addAccount("reset@solvane.ae", "right-password");
    EXPECT_TRUE(await(authManager().resetPassword(QStringLiteral("reset@solvane.ae"))));
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices[0].text, QStringLiteral("Password reset email sent"));
    EXPECT_EQ(notices.dismissals, 0);
    EXPECT_FALSE(await(authManager().resetPassword(QStringLiteral("bad address"))));
    ASSERT_EQ(notices.notices.size(), 2u);
    EXPECT_EQ(notices.notices[1].text, QStringLiteral("Error: The email address is badly formatted."));
}

TEST_F(AuthManagerTest, FirstSignInCreatesTheDocumentOnlyWhenMissing) {
    const std::string uid = addAccount("corp@acme.ae", "pw-123456", true);
    solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + uid,
                                                 {{"email", {{"stringValue", "corp@acme.ae"}}},
                                                  {"account_type", {{"stringValue", "corp_member"}}},
                                                  {"balance", {{"integerValue", "12"}}}});
    ASSERT_TRUE(
        await(authManager().signInWithEmail(QStringLiteral("corp@acme.ae"), QStringLiteral("pw-123456"))));
    ASSERT_TRUE(cachedUserRecord());
    EXPECT_EQ(cachedUserRecord()->accountType(), QStringLiteral("corp_member"));
    EXPECT_DOUBLE_EQ(cachedUserRecord()->balance(), 12.0);
    EXPECT_FALSE(userDoc(QString::fromStdString(uid))->contains("created_time")); // nothing written

    // The read says "missing" but the document appears before the create: it is read, not overwritten.
    const std::string other = addAccount("race@acme.ae", "pw-123456", true);
    solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + other,
                                                 {{"account_type", {{"stringValue", "solvane_solo"}}}});
    backend.server().script(
        "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents/users/" + other,
        {solvane::local_backend::ScriptedReply::json(
            404, {{"error", {{"code", 404}, {"message", "missing"}, {"status", "NOT_FOUND"}}}})});
    ASSERT_TRUE(
        await(authManager().signInWithEmail(QStringLiteral("race@acme.ae"), QStringLiteral("pw-123456"))));
    EXPECT_EQ(cachedUserRecord()->accountType(), QStringLiteral("solvane_solo"));
    EXPECT_FALSE(userDoc(QString::fromStdString(other))->contains("created_time"));
}

TEST_F(AuthManagerTest, SignedOutStartIsDebouncedAndASignInWithinTheDelayWins) {
    // Delays with room to spare, so that a loaded machine cannot outrun them.
    solvane::auth_testing::setSignedOutDebounce(std::chrono::milliseconds(400));
    std::vector<SolvaneFirebaseUser> delivered;
    auto stream = solvaneFirebaseUserStream([&](const SolvaneFirebaseUser& u) { delivered.push_back(u); });
    QTest::qWait(30);
    EXPECT_TRUE(delivered.empty()); // the signed-out start waits for the debounce
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.empty(); }, 2000));
    EXPECT_FALSE(delivered[0].loggedIn());
    EXPECT_FALSE(loggedIn());

    // A second signed-out report, then a sign-in within the delay: only the user arrives.
    delivered.clear();
    solvane::auth_testing::setSignedOutDebounce(std::chrono::milliseconds(1000));
    auto second = solvaneFirebaseUserStream([&](const SolvaneFirebaseUser& u) { delivered.push_back(u); });
    addAccount("quick@solvane.ae", "pw-123456");
    ASSERT_TRUE(await(
        authManager().signInWithEmail(QStringLiteral("quick@solvane.ae"), QStringLiteral("pw-123456"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 2; }, 2000)); // one per stream
    QTest::qWait(1050);
    for (const auto& u : delivered) {
        EXPECT_TRUE(u.loggedIn());
    }
    EXPECT_EQ(currentUserUid(), FirebaseAuthClient::instance().currentUser()->uid);
    ASSERT_TRUE(currentUserReference());
    EXPECT_EQ(currentUserReference()->path(), QStringLiteral("users/") + currentUserUid());
}

TEST_F(AuthManagerTest, SignOutResetsThePerUserStateAndClearsTheCachedDocument) {
    std::vector<SolvaneFirebaseUser> delivered;
    auto stream = solvaneFirebaseUserStream([&](const SolvaneFirebaseUser& u) { delivered.push_back(u); });
    int documents = 0;
    QObject context;
    authenticatedUserStream().subscribe(&context, [&] { ++documents; });

    addAccount("out@solvane.ae", "pw-123456", true);
    ASSERT_TRUE(
        await(authManager().signInWithEmail(QStringLiteral("out@solvane.ae"), QStringLiteral("pw-123456"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedIn() && documents > 0 && cachedUserRecord(); }, 3000));

    FFAppState& state = FFAppState::instance();
    state.apiKey = QStringLiteral("vault-of-this-user");
    state.currentChatId = 7;
    state.workspaceWindows = {WorkspaceWindow{{QStringLiteral("model"), QStringLiteral("m")}}};

    await(authManager().signOut());
    EXPECT_TRUE(state.apiKey.isEmpty());
    EXPECT_EQ(state.currentChatId, 0);
    EXPECT_TRUE(state.workspaceWindows.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loggedIn(); }, 1000)); // a sign-out passes at once
    EXPECT_FALSE(delivered.back().loggedIn());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cachedUserRecord(); }, 1000));
    EXPECT_EQ(currentUserUid(), QString());
    EXPECT_FALSE(currentUserReference());
    EXPECT_EQ(currentUserEmail(), QString());
}

TEST_F(AuthManagerTest, CurrentUserHelpersPreferTheCachedDocument) {
    addAccount("helper@solvane.ae", "pw-123456");
    auto stream = solvaneFirebaseUserStream([](const SolvaneFirebaseUser&) {});
    ASSERT_TRUE(await(
        authManager().signInWithEmail(QStringLiteral("helper@solvane.ae"), QStringLiteral("pw-123456"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedIn(); }, 1000));
    EXPECT_EQ(currentUserEmail(), QStringLiteral("helper@solvane.ae"));
    cachedUserRecord() = UsersRecord::getDocumentFromData({}, *currentUserReference());
    EXPECT_EQ(currentUserEmail(), QString()); // a cached document without e-mail wins
    cachedUserRecord().reset();
    EXPECT_EQ(currentUserEmail(), QStringLiteral("helper@solvane.ae"));
}

TEST_F(AuthManagerTest, ARevokedSessionSignsTheUserOutLocally) {
    const std::string uid = addAccount("revoked@solvane.ae", "pw-123456");
    auto stream = solvaneFirebaseUserStream([](const SolvaneFirebaseUser&) {});
    ASSERT_TRUE(await(
        authManager().signInWithEmail(QStringLiteral("revoked@solvane.ae"), QStringLiteral("pw-123456"))));
    FFAppState::instance().apiKey = QStringLiteral("vault");
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().revokeTokensOf(uid);
    }
    EXPECT_FALSE(await(checkEmailVerified()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !loggedIn() && !FirebaseAuthClient::instance().currentUser(); }, 2000));
    EXPECT_TRUE(FFAppState::instance().apiKey.isEmpty());
}

TEST_F(AuthManagerTest, SecretsNeverReachTheLog) {
    solvane::LogCapture log;
    const QString password = QStringLiteral("Sup3r-Secret-Pass");
    addAccount("secret@solvane.ae", "other-password");
    await(authManager().signInWithEmail(QStringLiteral("secret@solvane.ae"), password)); // refused
    auto stream = solvaneFirebaseUserStream([](const SolvaneFirebaseUser&) {});
    ASSERT_TRUE(await(authManager().createAccountWithEmail(QStringLiteral("vault@solvane.ae"), password)));
    const QString uid = FirebaseAuthClient::instance().currentUser()->uid;
    // A malformed pending e-mail entry makes the sync write its debug line.
    solvane::Preferences::instance().setString(pendingEmailKey(uid), QStringLiteral("not json"));
    await(syncPendingEmailChange(FirebaseAuthClient::instance().currentUser()));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not sync the requested email change: ")));
    solvane::local_backend::updateFieldsAsBackend(
        backend.state(), ("users/" + uid).toStdString(),
        {{"encrypted_vault", {{"stringValue", "VAULT-SECRET-123"}}}});
    await(authManager().signOut());

    std::vector<QString> secrets{password, QStringLiteral("VAULT-SECRET-123"), options().apiKey};
    {
        std::lock_guard lock(backend.state().mutex);
        for (const auto& [token, holder] : backend.state().idTokens) {
            secrets.push_back(QString::fromStdString(token));
        }
        for (const auto& [token, holder] : backend.state().refreshTokens) {
            secrets.push_back(QString::fromStdString(token));
        }
    }
    for (const QString& line : log.lines()) {
        for (const QString& secret : secrets) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        }
    }
    for (const auto& notice : notices.notices) {
        EXPECT_FALSE(notice.text.contains(password));
    }
}

TEST_F(AuthManagerTest, AuthUserStreamWidgetRedrawsOnEveryNewDocument) {
    addAccount("widget@solvane.ae", "pw-123456");
    ASSERT_TRUE(await(
        authManager().signInWithEmail(QStringLiteral("widget@solvane.ae"), QStringLiteral("pw-123456"))));
    AuthUserStreamWidget widget([](QWidget* parent) {
        return new QLabel(cachedUserRecord() ? QString::number(cachedUserRecord()->balance())
                                             : QStringLiteral("none"),
                          parent);
    });
    EXPECT_EQ(widget.buildCount(), 1);
    const QString uid = FirebaseAuthClient::instance().currentUser()->uid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.buildCount() >= 2; }, 3000));
    solvane::local_backend::updateFieldsAsBackend(backend.state(), ("users/" + uid).toStdString(),
                                                  {{"balance", {{"doubleValue", 42.5}}}});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<QLabel*>(widget.content())->text() == QStringLiteral("42.5"); }, 3000));
}

} // namespace
