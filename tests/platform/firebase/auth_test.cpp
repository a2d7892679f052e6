/*
 * Exercises the Auth client against the fixture's in-process local backend: sign-up, verification
 * mail and reload, mapping of REST errors to SDK-style codes, failed connections and redirects,
 * ID-token caching and refresh, revocation, the on-disk remembered sign-in, and ending pending
 * requests on destruction. Each test builds clients with makeAuth, runs their coroutines to
 * completion with await, then checks the backend's recorded requests and state. Any direct edit of
 * backend state holds the state's mutex. Failures are compared as the "code|message" strings that
 * codeOf builds.
 */
#include "firebase_fixture.h"

#include "qt_message_capture.h"
#include "redirect_servers.h"
#include "state.h"

#include <QFile>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>

using namespace solvane::firebase;
using namespace solvane::firebase::testing;

namespace {

using AuthClient = FirebaseFixture;

// Runs the call and flattens an AuthError into "code|message" so a whole case can be compared as
// one string. A call that returns normally yields "no error". Any other exception type propagates
// and fails the test.
QString codeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AuthError& e) {
        return e.code() + QStringLiteral("|") + e.message();
    }
    return QStringLiteral("no error");
}

TEST_F(AuthClient, SignUpThenVerificationMailThenVerifiedAfterReload) {
    auto auth = makeAuth();
    // The spy is attached before sign-up, so the count of one checked below shows that sign-up
    // alone emitted exactly one authStateChanged and left the user signed in.
    QSignalSpy state(auth.get(), &Auth::authStateChanged);
    const UserInfo user = signUp(*auth, QStringLiteral("new@example.com"));
    EXPECT_FALSE(user.uid.isEmpty());
    EXPECT_EQ(user.email, QStringLiteral("new@example.com"));
    EXPECT_FALSE(user.emailVerified);
    ASSERT_EQ(user.providerData.size(), 1u);
    EXPECT_EQ(user.providerData[0].providerId, QStringLiteral("password"));
    EXPECT_EQ(state.count(), 1);
    ASSERT_TRUE(auth->currentUser());

    // The mail is only recorded in the backend's state, so sentEmails reads it back from there.
    await(auth->sendEmailVerification());
    const auto mails = solvane::local_backend::sentEmails(backend.state());
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].kind, "VERIFY_EMAIL");
    EXPECT_EQ(mails[0].email, "new@example.com");

    // emailVerified changes only through reload. The first reload still returns false.
    // markEmailVerified then flips the account on the backend side, so the second reload returns
    // true and also updates currentUser.
    EXPECT_FALSE(await(auth->reload()).emailVerified);
    ASSERT_TRUE(solvane::local_backend::markEmailVerified(backend.state(), "new@example.com"));
    EXPECT_TRUE(await(auth->reload()).emailVerified);
    EXPECT_TRUE(auth->currentUser()->emailVerified);
}

TEST_F(AuthClient, RestErrorsMapToTheSdkCodesAndHideWhetherAnAccountExists) {
    auto auth = makeAuth();
    // Signing out after sign-up makes every case start signed out. Each case then checks that its
    // failure did not sign anyone in.
    signUp(*auth, QStringLiteral("taken@example.com"), QStringLiteral("right-password"));
    auth->signOut();

    // A wrong password and an unknown address both expect this same code and message, so a caller
    // cannot tell whether an account exists.
    const QString credential = QStringLiteral(
        "invalid-credential|The supplied auth credential is incorrect, malformed or has expired.");
    struct Case {
        const char* name;
        std::function<void()> call;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"wrong password",
         [&] {
             await(auth->signInWithEmailAndPassword(QStringLiteral("taken@example.com"),
                                                    QStringLiteral("nope-nope")));
         },
         credential},
        {"no such account",
         [&] {
             await(auth->signInWithEmailAndPassword(QStringLiteral("ghost@example.com"),
                                                    QStringLiteral("nope-nope")));
         },
         credential},
        {"address in use",
         [&] {
             // An upper-case address still collides with the existing lower-case account.
             await(auth->createUserWithEmailAndPassword(QStringLiteral("TAKEN@example.com"),
                                                        QStringLiteral("abcdefg")));
         },
         QStringLiteral("email-already-in-use|The email address is already in use by another account.")},
        {"weak password",
         [&] {
             // Three characters is under the six the expected message names, while the other cases
             // use seven.
             await(auth->createUserWithEmailAndPassword(QStringLiteral("w@example.com"),
                                                        QStringLiteral("abc")));
         },
         QStringLiteral("weak-password|Password should be at least 6 characters")},
        {"malformed address",
         [&] {
             await(auth->createUserWithEmailAndPassword(QStringLiteral("not-an-address"),
                                                        QStringLiteral("abcdefg")));
         },
         QStringLiteral("invalid-email|The email address is badly formatted.")},
    };
    for (const auto& c : cases) {
        // Names the case in any failure output from the loop body.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf(c.call), c.expected);
        EXPECT_FALSE(auth->currentUser());
    }
}

// A connection that fails is "network-request-failed" for the caller, and the log says what
// failed (which the user-facing message does not), without the address and its key.
TEST_F(AuthClient, AFailedConnectionIsANetworkErrorLoggedByWhatFailed) {
    // Port 0 lets the system pick a free loopback port. The case table reads that port back.
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString silentHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
    const struct {
        const char* name;
        QString host;
        QString logged;
    } cases[] = {
        {"refused", QStringLiteral("127.0.0.1:1"),
         QStringLiteral("REST POST 127.0.0.1 failed: ConnectionRefusedError")},
        {"no answer", silentHost, QStringLiteral("REST POST 127.0.0.1 failed: no answer within 100 ms")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Auth::Settings s;
        s.options = options();
        // The same unreachable host serves both endpoints, so the sign-in fails whichever of them
        // it uses.
        s.endpoints = Endpoints::forEmulators(c.host, c.host);
        // The 100 ms timeout bounds the silent case, and it is the figure the expected log line
        // quotes.
        s.requestTimeout = std::chrono::milliseconds(100);
        Auth auth(s);
        // A fresh capture per case means each case checks only its own messages.
        solvane::testing::QtMessageCapture log;
        EXPECT_TRUE(
            codeOf([&] {
                await(auth.signInWithEmailAndPassword(QStringLiteral("a@b.co"), QStringLiteral("pw1234")));
            }).startsWith(QStringLiteral("network-request-failed|")));
        // The log line names the host without port or key and gives the failure reason. On a
        // mismatch, every captured message is printed.
        EXPECT_TRUE(log.messages().contains(c.logged)) << log.messages().join(u'\n').toStdString();
        // The API key must appear nowhere in the captured log.
        EXPECT_FALSE(log.messages().join(u'\n').contains(options().apiKey));
    }
}

// Sign-in requests carry the password and the API key: a redirect is an error with its status
// and is not followed.
TEST_F(AuthClient, RedirectsAreErrorsAndNotFollowed) {
    // The reply body is a well-formed sign-in answer. A client that followed the redirect would
    // sign in, so this test catches both outcomes: a sign-in and a nonzero followed().
    solvane::testing::RedirectServers servers(R"({"idToken":"t","refreshToken":"r","localId":"u"})");
    ASSERT_TRUE(servers.start());
    Auth::Settings s;
    s.options = options();
    // Only the auth endpoint points at the redirecting server; the second endpoint is left empty.
    s.endpoints = Endpoints::forEmulators(QString::fromStdString(servers.hostPort()), QString());
    s.persistenceFile = persistencePath();
    Auth auth(s);
    for (int status : solvane::testing::RedirectServers::kStatuses) {
        SCOPED_TRACE(status);
        servers.setStatus(status);
        EXPECT_EQ(
            codeOf([&] {
                await(auth.signInWithEmailAndPassword(QStringLiteral("a@b.co"), QStringLiteral("pw1234")));
            }),
            QStringLiteral("internal-error|HTTP %1").arg(status));
        EXPECT_FALSE(auth.currentUser());
    }
    EXPECT_EQ(servers.followed(), 0u);
}

TEST_F(AuthClient, IdTokenIsCachedAndRefreshedBeforeExpiryOrWhenForced) {
    // ID tokens are built from their claims, as the emulator's are: the backend's clock follows
    // the test's, so that a token issued later differs.
    {
        // The lock is held while the backend's clock is replaced, as for every direct edit of
        // backend state.
        std::lock_guard lock(backend.state().mutex);
        // The backend reads the fixture's now, converted from QDateTime milliseconds to a
        // system_clock time point. Advancing now therefore ages tokens for both the client
        // (through Settings::clock) and the backend, and a token minted later carries different
        // claims.
        backend.state().now = [this] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch()));
        };
    }
    auto auth = makeAuth();
    signUp(*auth, QStringLiteral("t@example.com"));
    const std::string tokenPath = "/securetoken.googleapis.com/v1/token";
    // Clearing here keeps sign-up's own requests out of the counts below.
    backend.server().clearRequests();

    // Two reads return the same cached token without any request to the token endpoint.
    const QString first = await(auth->getIdToken(false));
    EXPECT_EQ(await(auth->getIdToken(false)), first);
    EXPECT_TRUE(backend.server().requestsTo(tokenPath).empty());

    // 3600 - 299 = 3301 seconds after sign-up leaves 299 seconds of validity, under the 300-second
    // margin. So exactly one refresh is expected.
    now = now.addSecs(3600 - 299); // inside the five-minute margin
    const QString second = await(auth->getIdToken(false));
    EXPECT_NE(second, first);
    EXPECT_EQ(backend.server().requestsTo(tokenPath).size(), 1u);

    // One more second makes the forced token differ from the one issued just before.
    now = now.addSecs(1);
    const QString forced = await(auth->getIdToken(true));
    EXPECT_NE(forced, second);
    const auto refreshes = backend.server().requestsTo(tokenPath);
    ASSERT_EQ(refreshes.size(), 2u);
    // The forced refresh is the second token request, and it uses the refresh-token grant.
    EXPECT_NE(refreshes[1].body.find("grant_type=refresh_token"), std::string::npos);
}

TEST_F(AuthClient, RevokedTokensSignTheUserOutLocally) {
    auto auth = makeAuth();
    const UserInfo user = signUp(*auth, QStringLiteral("r@example.com"));
    // The spy is attached after sign-up, so it counts only the sign-out caused by the revocation.
    QSignalSpy state(auth.get(), &Auth::authStateChanged);
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().revokeTokensOf(user.uid.toStdString());
    }
    // The forced refresh fails with user-token-expired. The client then drops the user, emits one
    // state change and deletes the persisted file.
    EXPECT_TRUE(
        codeOf([&] { await(auth->getIdToken(true)); }).startsWith(QStringLiteral("user-token-expired|")));
    EXPECT_FALSE(auth->currentUser());
    EXPECT_EQ(state.count(), 1);
    EXPECT_FALSE(QFile::exists(persistencePath()));
}

TEST_F(AuthClient, RememberedSignInSurvivesARestartInAFileOnlyTheUserCanRead) {
    QString uid;
    {
        auto auth = makeAuth();
        // The client is destroyed at the end of the scope, so the later client can learn of the
        // user only from the file.
        uid = signUp(*auth, QStringLiteral("keep@example.com"), QStringLiteral("p4ssw0rd-secret")).uid;
    }
    QFile file(persistencePath());
    ASSERT_TRUE(file.exists());
    // With the current-user bits masked off, only owner read and write must remain: no group or
    // other access.
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    file.close();
    // The file must hold neither the password nor the API key.
    EXPECT_FALSE(content.contains("p4ssw0rd-secret"));
    EXPECT_FALSE(content.contains("test-api-key"));

    auto restarted = makeAuth();
    ASSERT_TRUE(restarted->currentUser());
    EXPECT_EQ(restarted->currentUser()->uid, uid);
    EXPECT_EQ(restarted->currentUser()->email, QStringLiteral("keep@example.com"));
    // The restarted client obtains a token from what was persisted, without signing in again.
    EXPECT_FALSE(await(restarted->getIdToken(false)).isEmpty());

    restarted->signOut();
    // Sign-out deletes the file, so a third client starts signed out.
    EXPECT_FALSE(QFile::exists(persistencePath()));
    EXPECT_FALSE(makeAuth()->currentUser());
}

TEST_F(AuthClient, ARememberedSignInWhoseTokensWereRevokedEndsAtStart) {
    QString uid;
    {
        auto auth = makeAuth();
        uid = signUp(*auth, QStringLiteral("gone@example.com")).uid;
    }
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().revokeTokensOf(uid.toStdString());
    }
    auto restarted = makeAuth();
    // The remembered user is available at once from the file, before any check with the backend.
    ASSERT_TRUE(restarted->currentUser());
    QSignalSpy state(restarted.get(), &Auth::authStateChanged);
    // The check runs in the background. It finds the tokens revoked and signs the user out within
    // three seconds, emitting one change and deleting the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !restarted->currentUser().has_value(); }, 3000));
    EXPECT_EQ(state.count(), 1);
    EXPECT_FALSE(QFile::exists(persistencePath()));
}

// Destroying the client ends what it still waits for: the check of a remembered sign-in (and
// a caller awaiting the same refresh) resumes at once with a network failure instead of
// staying suspended on a reply the client's destruction deletes unanswered.
TEST_F(AuthClient, DestroyingTheClientEndsItsPendingRequests) {
    {
        auto auth = makeAuth();
        signUp(*auth, QStringLiteral("owner@example.com"));
    }
    // The stall leaves token requests unanswered, so the restarted client's check of its
    // remembered sign-in stays pending.
    backend.server().script("/securetoken.googleapis.com/v1/token",
                            {solvane::local_backend::ScriptedReply::stall()});
    auto restarted = makeAuth();
    ASSERT_TRUE(restarted->currentUser());
    std::optional<QString> code;
    // The coroutine starts at once and runs until it suspends on the same token refresh. code
    // stays empty until that refresh ends.
    auto waiting = [](Auth& auth, std::optional<QString>& out) -> QCoro::Task<void> {
        try {
            co_await auth.getIdToken(false);
            out = QStringLiteral("no error");
        } catch (const AuthError& e) {
            out = e.code();
        }
    }(*restarted, code);
    // Waiting until the request reaches the backend ensures the refresh is actually in flight
    // before the client is destroyed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !backend.server().requestsTo("/securetoken.googleapis.com/v1/token").empty(); }, 3000));
    EXPECT_FALSE(code);
    restarted.reset();
    // Destruction resumes the waiter before reset returns, with network-request-failed, and the
    // coroutine has finished.
    EXPECT_EQ(code, QStringLiteral("network-request-failed"));
    EXPECT_TRUE(waiting.isReady());
}

} // namespace
