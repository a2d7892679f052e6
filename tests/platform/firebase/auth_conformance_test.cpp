// The same Auth client steps against the local backend and against Google's own Auth emulator
// (firebase-tools), so that a difference a client can see shows up here and not in the field.
// Google's emulator takes part when its command line is installed: SOLVANE_FIREBASE_TOOLS names
// the `firebase` program, else ~/.cache/solvane/firebase-tools (where scripts/test installs it
// when npm is available), else `firebase` on the PATH. Without it those cases are skipped and
// say so; the local backend's cases always run.

#include "firebase/auth.h"
#include "firebase/firestore.h"

#include "emulator_process.h"
#include "local_backend.h"
#include "state.h"
#include "wait_helper.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace solvane::firebase;
using solvane::testing::await;

namespace {

// The project id shared by both peers; it appears in the emulator's control routes and must match
// the aud and iss claims of issued tokens.
const QString kProject = QStringLiteral("demo-solvane");

// status stays 0 when no HTTP response arrived. body is the parsed JSON, or a discarded value when
// the reply was empty or not JSON.
struct HttpReply {
    int status = 0;
    nlohmann::json body;
};

// One plain HTTP exchange for the emulator's own control routes and raw REST checks.
HttpReply http(const QString& method, const QString& url, const QByteArray& body = {},
               const QByteArray& bearer = {}, bool quiet = false) {
    // One static manager serves every request in the process, so requests share its connections
    // rather than each making a new one.
    static QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Redirects are not followed, so a status such as the one from the mailed verification link is
    // the first response's own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    }
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer);
    }
    // The unique_ptr deletes the reply on return, even when the 15 s wait ran out.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method.toLatin1(), body));
    const bool finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 15000);
    HttpReply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // quiet suppresses the expectations for readiness polling, where refused connections are
    // normal until the emulator is up.
    if (!quiet) {
        EXPECT_TRUE(finished) << url.toStdString();
        EXPECT_NE(out.status, 0) << url.toStdString() << ": " << reply->errorString().toStdString();
    }
    // Parsing with exceptions off turns a non-JSON body into a discarded value instead of
    // throwing; callers then see missing fields, not a crash.
    out.body = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    return out;
}

QString findFirebaseTools() {
    // When the variable is set but points at no file, the result is empty and the other locations
    // are not tried.
    const QString given = qEnvironmentVariable("SOLVANE_FIREBASE_TOOLS");
    if (!given.isEmpty()) {
        return QFile::exists(given) ? given : QString();
    }
    const QString cached =
        QDir::homePath() + QStringLiteral("/.cache/solvane/firebase-tools/node_modules/.bin/firebase");
    if (QFile::exists(cached)) {
        return cached;
    }
    // findExecutable returns an empty string when no firebase program is on the PATH, which
    // start() treats as not installed.
    return QStandardPaths::findExecutable(QStringLiteral("firebase"));
}

// Google's Auth emulator in a process of its own, started once for all cases.
class GoogleAuthEmulator {
public:
    // The function-local static runs start() once, on first use. A null result stays null for the
    // whole process, so later cases skip without retrying.
    static solvane::testing::EmulatorProcess* instance() {
        static std::unique_ptr<solvane::testing::EmulatorProcess> running = start();
        return running.get();
    }
    // Why the emulator is not running; empty when it is not installed.
    static std::string& startProblem() {
        // Passed by reference to EmulatorProcess::start. SetUp skips with this text when it is not
        // empty, and with a not-installed message otherwise.
        static std::string problem;
        return problem;
    }

private:
    static std::unique_ptr<solvane::testing::EmulatorProcess> start() {
        const QString program = findFirebaseTools();
        if (program.isEmpty()) {
            return nullptr;
        }
        // Builds the launch for a given temporary directory and auth port. It returns nullopt when
        // firebase.json cannot be written there.
        const auto plan = [&](const QTemporaryDir& dir,
                              quint16 port) -> std::optional<solvane::testing::EmulatorProcess::Launch> {
            using solvane::testing::freeLocalPort;
            QFile config(dir.filePath(QStringLiteral("firebase.json")));
            if (!config.open(QIODevice::WriteOnly)) {
                return std::nullopt;
            }
            // Auth listens on the chosen port; the hub and logging services get other free ports
            // so they do not clash with fixed defaults, and the web UI is turned off.
            config.write(QStringLiteral(R"({"emulators":{"auth":{"host":"127.0.0.1","port":%1},)"
                                        R"("hub":{"host":"127.0.0.1","port":%2},"ui":{"enabled":false},)"
                                        R"("logging":{"host":"127.0.0.1","port":%3}}})")
                             .arg(port)
                             .arg(freeLocalPort())
                             .arg(freeLocalPort())
                             .toUtf8());
            config.close();
            const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(port);
            // A Node.js program that takes some seconds to come up; its own configuration route
            // must answer, not merely the port be open.
            return solvane::testing::EmulatorProcess::Launch{
                program,
                {QStringLiteral("emulators:start"), QStringLiteral("--only"), QStringLiteral("auth"),
                 QStringLiteral("--project"), kProject},
                "All emulators ready",
                [hostPort] {
                    // Ready only when the config route answers 200. The quiet flag keeps the
                    // failed polls before start-up from counting as test failures.
                    return http(QStringLiteral("GET"),
                                QStringLiteral("http://%1/emulator/v1/projects/%2/config")
                                    .arg(hostPort, kProject),
                                {}, {}, /*quiet=*/true)
                               .status == 200;
                },
                90000};
        };
        return solvane::testing::EmulatorProcess::start("Google's Auth emulator", plan, startProblem());
    }
};

// The two backends each parameterised case runs against.
enum class Peer { localBackend, googleEmulator };

// Used by gtest to print the parameter in failure messages.
void PrintTo(Peer peer, std::ostream* os) {
    *os << (peer == Peer::localBackend ? "local backend" : "Google's Auth emulator");
}

// Gives the generated test names a readable suffix instead of a bare index.
std::string peerName(const ::testing::TestParamInfo<Peer>& info) {
    return info.param == Peer::localBackend ? "LocalBackend" : "GoogleAuthEmulator";
}

class AuthConformance : public ::testing::TestWithParam<Peer> {
protected:
    // The local backend starts for both peers, because Firestore is always served by it, even when
    // Auth is Google's emulator.
    void SetUp() override {
        ASSERT_TRUE(local.start());
        if (GetParam() == Peer::googleEmulator) {
            solvane::testing::EmulatorProcess* google = GoogleAuthEmulator::instance();
            if (!google) {
                if (!GoogleAuthEmulator::startProblem().empty()) {
                    GTEST_SKIP() << GoogleAuthEmulator::startProblem();
                }
                GTEST_SKIP() << "Google's Auth emulator (firebase-tools) is not installed here";
            }
            authHostPort = google->hostPort();
            // This backend's Firestore serves beside Google's Auth emulator: it takes that
            // emulator's tokens on their claims.
            std::lock_guard lock(local.state().mutex);
            local.state().acceptOtherEmulatorTokens = true;
        } else {
            authHostPort = QString::fromStdString(local.hostPort());
        }
        ASSERT_TRUE(dir.isValid());
        // Google's emulator outlives each case, so every case starts with enumeration protection
        // off whatever the previous case left.
        setProtection(false);
    }

    QString base() const { return QStringLiteral("http://") + authHostPort; }

    // Each case uses addresses of its own: the Google emulator lives across cases.
    QString address(const char* name) const {
        // A UUID suffix keeps accounts unique, since the long-lived emulator still holds those
        // made by earlier cases.
        return QStringLiteral("%1-%2@example.com")
            .arg(QLatin1String(name), QUuid::createUuid().toString(QUuid::Id128));
    }

    std::unique_ptr<Auth> makeAuth() {
        Auth::Settings s;
        s.options.apiKey = QStringLiteral("test-api-key-0123456789");
        s.options.projectId = kProject;
        s.endpoints = Endpoints::forEmulators(authHostPort, QString::fromStdString(local.hostPort()));
        // The counter gives each client its own persistence file, so a second Auth in the same
        // case does not load the first one's saved session.
        s.persistenceFile = dir.filePath(QStringLiteral("auth-%1.json").arg(++clients));
        s.requestTimeout = std::chrono::milliseconds(10000);
        return std::make_unique<Auth>(s);
    }

    // The reply must echo the new setting; the ASSERTs end only this helper, and the calling test
    // goes on.
    void setProtection(bool on) {
        const HttpReply reply = http(QStringLiteral("PATCH"),
                                     base() + QStringLiteral("/emulator/v1/projects/%1/config").arg(kProject),
                                     QByteArray(R"({"emailPrivacyConfig":{"enableImprovedEmailPrivacy":)") +
                                         (on ? "true" : "false") + "}}");
        ASSERT_EQ(reply.status, 200);
        ASSERT_EQ(reply.body["emailPrivacyConfig"]["enableImprovedEmailPrivacy"], on);
    }

    // The newest out-of-band code of the kind for the address, from the emulator's outbox.
    nlohmann::json lastOobCode(const QString& email, const char* kind) {
        // The emulator's outbox lists every code it has sent for the project.
        const HttpReply reply =
            http(QStringLiteral("GET"),
                 base() + QStringLiteral("/emulator/v1/projects/%1/oobCodes").arg(kProject));
        EXPECT_EQ(reply.status, 200);
        nlohmann::json found;
        // Every match overwrites found, so the last matching entry wins. With none, found stays
        // null, and callers test is_object().
        for (const auto& code : reply.body.value("oobCodes", nlohmann::json::array())) {
            if (code.value("email", "") == email.toStdString() && code.value("requestType", "") == kind) {
                found = code;
            }
        }
        return found;
    }

    // Raw REST calls to the emulator's identity toolkit routes. The key is not checked by the
    // emulators, so a placeholder serves.
    HttpReply toolkit(const char* method, const nlohmann::json& body) {
        return http(QStringLiteral("POST"),
                    base() + QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:%1?key=fake")
                                 .arg(QLatin1String(method)),
                    QByteArray::fromStdString(body.dump()));
    }

    // Any exception other than AuthError propagates and fails the test instead of being turned
    // into a code.
    static QString errorCode(const std::function<void()>& call) {
        try {
            call();
        } catch (const AuthError& e) {
            return e.code();
        }
        return QStringLiteral("no error");
    }

    // The backend, the persistence directory, the chosen Auth host and the client counter all live
    // for one case.
    solvane::local_backend::LocalBackend local;
    QTemporaryDir dir;
    QString authHostPort;
    int clients = 0;
};

TEST_P(AuthConformance, VerificationThroughTheMailedLink) {
    auto auth = makeAuth();
    const QString email = address("verify");
    // A freshly created password account is unverified until the link is opened.
    EXPECT_FALSE(
        await(auth->createUserWithEmailAndPassword(email, QStringLiteral("secret-1"))).emailVerified);
    await(auth->sendEmailVerification());
    const nlohmann::json code = lastOobCode(email, "VERIFY_EMAIL");
    ASSERT_TRUE(code.is_object());
    const std::string link = code.value("oobLink", "");
    EXPECT_NE(link.find("mode=verifyEmail"), std::string::npos);
    // The link must carry the same code the outbox lists, so opening it verifies this address.
    EXPECT_NE(link.find(code.value("oobCode", "")), std::string::npos);
    // The link as a browser opens it.
    EXPECT_EQ(http(QStringLiteral("GET"), QString::fromStdString(link)).status, 200);
    // reload fetches the account again, so the verified flag reflects the server after the link
    // was opened.
    EXPECT_TRUE(await(auth->reload()).emailVerified);
}

// Without enumeration protection the REST answers name the reason; with it they are one. The
// client shows one error either way.
TEST_P(AuthConformance, SignInAndResetErrorsWithAndWithoutEnumerationProtection) {
    auto auth = makeAuth();
    const QString email = address("errors");
    await(auth->createUserWithEmailAndPassword(email, QStringLiteral("right-pass")));
    auth->signOut();
    const QString unknown = address("nobody");
    struct Case {
        bool protection;
        const char* wrongPassword;
        const char* noAccount;
        int unknownResetStatus;
        const char* unknownResetClientCode;
    };
    // Off: the REST errors name the reason, and a reset for an unknown address fails with 400. On:
    // both sign-in errors become INVALID_LOGIN_CREDENTIALS, and the unknown reset answers 200.
    const Case cases[] = {
        {false, "INVALID_PASSWORD", "EMAIL_NOT_FOUND", 400, "user-not-found"},
        {true, "INVALID_LOGIN_CREDENTIALS", "INVALID_LOGIN_CREDENTIALS", 200, "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protection ? "protection on" : "protection off");
        setProtection(c.protection);
        const auto signIn = [&](const QString& who) {
            return toolkit(
                "signInWithPassword",
                {{"email", who.toStdString()}, {"password", "wrong-pass"}, {"returnSecureToken", true}});
        };
        const HttpReply wrong = signIn(email);
        EXPECT_EQ(wrong.status, 400);
        EXPECT_EQ(wrong.body["error"]["message"], c.wrongPassword);
        const HttpReply missing = signIn(unknown);
        EXPECT_EQ(missing.status, 400);
        EXPECT_EQ(missing.body["error"]["message"], c.noAccount);
        // Whatever the raw answer, the client reports invalid-credential for both a wrong password
        // and a missing account.
        for (const QString& who : {email, unknown}) {
            EXPECT_EQ(errorCode([&] {
                          await(auth->signInWithEmailAndPassword(who, QStringLiteral("wrong-pass")));
                      }),
                      QStringLiteral("invalid-credential"));
        }
        EXPECT_EQ(
            toolkit("sendOobCode", {{"requestType", "PASSWORD_RESET"}, {"email", unknown.toStdString()}})
                .status,
            c.unknownResetStatus);
        EXPECT_EQ(errorCode([&] { await(auth->sendPasswordResetEmail(unknown)); }),
                  QLatin1String(c.unknownResetClientCode));
        // In both modes no reset code is mailed for an address with no account.
        EXPECT_FALSE(lastOobCode(unknown, "PASSWORD_RESET").is_object());
    }
    // Protection is turned off again, so later cases on the shared emulator see the default.
    setProtection(false);
}

// A reset changes the password. Google's emulator keeps the account's sessions; the local
// backend, as the real service, ends them: the signed-in client is signed out at its next
// refresh.
TEST_P(AuthConformance, PasswordResetChangesThePassword) {
    auto auth = makeAuth();
    const QString email = address("reset");
    await(auth->createUserWithEmailAndPassword(email, QStringLiteral("old-secret")));
    await(auth->sendPasswordResetEmail(email));
    const nlohmann::json code = lastOobCode(email, "PASSWORD_RESET");
    ASSERT_TRUE(code.is_object());
    const HttpReply reset =
        toolkit("resetPassword", {{"oobCode", code["oobCode"]}, {"newPassword", "new-secret"}});
    EXPECT_EQ(reset.status, 200);
    // The reply gives the address lowercased, while address() may contain uppercase hex from the
    // UUID.
    EXPECT_EQ(reset.body.value("email", ""), email.toLower().toStdString());
    // The same code works once.
    EXPECT_EQ(
        toolkit("resetPassword", {{"oobCode", code["oobCode"]}, {"newPassword", "other-secret"}}).status,
        400);

    // A forced token refresh is where the peers differ: Google's emulator keeps the session, while
    // the local backend rejects it and signs the client out.
    if (GetParam() == Peer::googleEmulator) {
        EXPECT_FALSE(await(auth->getIdToken(true)).isEmpty());
        EXPECT_TRUE(auth->currentUser());
    } else {
        EXPECT_EQ(errorCode([&] { await(auth->getIdToken(true)); }), QStringLiteral("user-token-expired"));
        EXPECT_FALSE(auth->currentUser());
    }

    // A fresh client proves the password itself changed: the old one is refused and the new one
    // signs in.
    auto other = makeAuth();
    EXPECT_EQ(
        errorCode([&] { await(other->signInWithEmailAndPassword(email, QStringLiteral("old-secret"))); }),
        QStringLiteral("invalid-credential"));
    EXPECT_EQ(
        errorCode([&] { await(other->signInWithEmailAndPassword(email, QStringLiteral("new-secret"))); }),
        QStringLiteral("no error"));
}

TEST_P(AuthConformance, DeletedAccountIsGoneWithItsTokens) {
    auto auth = makeAuth();
    const QString email = address("delete");
    await(auth->createUserWithEmailAndPassword(email, QStringLiteral("secret-1")));
    const QString token = await(auth->getIdToken(false));
    // Deleting with the current ID token; afterwards the same token is refused by delete and
    // lookup with 400.
    const HttpReply deleted = toolkit("delete", {{"idToken", token.toStdString()}});
    EXPECT_EQ(deleted.status, 200);
    EXPECT_EQ(deleted.body.value("kind", ""), "identitytoolkit#DeleteAccountResponse");
    EXPECT_EQ(toolkit("delete", {{"idToken", token.toStdString()}}).status, 400);
    EXPECT_EQ(toolkit("lookup", {{"idToken", token.toStdString()}}).status, 400);
    // The signed-in client's next forced refresh fails, because the account no longer exists.
    EXPECT_EQ(errorCode([&] { await(auth->getIdToken(true)); }), QStringLiteral("user-token-expired"));
    auto other = makeAuth();
    EXPECT_EQ(errorCode([&] { await(other->signInWithEmailAndPassword(email, QStringLiteral("secret-1"))); }),
              QStringLiteral("invalid-credential"));
}

// The ID token is a JWT with the claims Firebase puts in it (Google's emulator leaves it
// unsigned, the local backend signs it and adds a random id); the local backend's Firestore
// accepts it whichever of the two issued it, so one can run beside the other.
TEST_P(AuthConformance, IdTokenClaimsAreReadByTheLocalFirestore) {
    auto auth = makeAuth();
    const QString email = address("claims");
    const UserInfo user = await(auth->createUserWithEmailAndPassword(email, QStringLiteral("secret-1")));
    const QStringList parts = await(auth->getIdToken(false)).split(QLatin1Char('.'));
    ASSERT_EQ(parts.size(), 3);
    // Each JWT part is base64url; parsing with exceptions off returns a discarded value if a part
    // is not JSON.
    const auto decode = [](const QString& part) {
        return nlohmann::json::parse(
            QByteArray::fromBase64(part.toLatin1(), QByteArray::Base64UrlEncoding).toStdString(), nullptr,
            false);
    };
    const nlohmann::json header = decode(parts[0]);
    const nlohmann::json claims = decode(parts[1]);
    if (GetParam() == Peer::googleEmulator) {
        EXPECT_EQ(header.value("alg", ""), "none");
        EXPECT_TRUE(parts[2].isEmpty());
    } else {
        EXPECT_EQ(header.value("alg", ""), "EdDSA");
        // The signature decodes to 64 bytes, the size of an EdDSA signature. jti is a random id of
        // at least 32 characters.
        EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1(), QByteArray::Base64UrlEncoding).size(), 64);
        EXPECT_GE(claims.value("jti", "").size(), 32u);
    }
    EXPECT_EQ(claims.value("user_id", ""), user.uid.toStdString());
    EXPECT_EQ(claims.value("sub", ""), user.uid.toStdString());
    EXPECT_EQ(claims.value("email", ""), email.toLower().toStdString());
    EXPECT_EQ(claims.value("email_verified", true), false);
    EXPECT_EQ(claims.value("aud", ""), kProject.toStdString());
    EXPECT_EQ(claims.value("iss", ""), "https://securetoken.google.com/" + kProject.toStdString());
    // Tokens are valid for exactly one hour: exp minus iat is 3600 seconds.
    EXPECT_EQ(claims.value("exp", 0) - claims.value("iat", 0), 3600);
    EXPECT_EQ(claims["firebase"].value("sign_in_provider", ""), "password");

    Firestore::Settings s;
    s.options.apiKey = QStringLiteral("test-api-key-0123456789");
    s.options.projectId = kProject;
    s.endpoints = Endpoints::forEmulators(authHostPort, QString::fromStdString(local.hostPort()));
    s.requestTimeout = std::chrono::milliseconds(5000);
    Auth* signedIn = auth.get();
    // Firestore asks for a token per request. The lambda captures the raw Auth pointer, which
    // stays valid because auth outlives firestore in this scope.
    s.idToken = [signedIn]() -> QCoro::Task<QString> { co_return co_await signedIn->getIdToken(false); };
    Firestore firestore(s);
    const QString path = QStringLiteral("users/") + user.uid;
    // A write and read of the user's own document succeed only if the local Firestore accepted the
    // token from whichever peer issued it.
    await(firestore.set(path, ValueMap{{QStringLiteral("email"), Value(email)}}));
    const DocumentSnapshot snapshot = await(firestore.get(path));
    ASSERT_TRUE(snapshot.exists);
    ASSERT_TRUE(snapshot.data.contains(QStringLiteral("email")));
    EXPECT_EQ(*snapshot.data.at(QStringLiteral("email")).get<QString>(), email);
}

// The backend serves its own project's database alone: an address of another project (or of
// another database) is not served, as a document of its own nor kept apart as another's, and a
// user's token opens its own project's documents.
TEST(LocalFirestore, OnlyItsOwnProjectsDatabaseIsServed) {
    solvane::local_backend::LocalBackend local;
    ASSERT_TRUE(local.start());
    const QString root =
        QStringLiteral("http://%1/v1/projects/").arg(QString::fromStdString(local.hostPort()));
    const auto doc = [&](const char* project) {
        return root + QLatin1String(project) + QStringLiteral("/databases/(default)/documents/notes/n1");
    };
    // Writes to another project's path get 404, and the same document under this backend's project
    // is not there either, so nothing was stored under a different key.
    const HttpReply written = http(QStringLiteral("PATCH"), doc("other-project"),
                                   R"({"fields":{"t":{"stringValue":"x"}}})", "owner");
    EXPECT_EQ(written.status, 404);
    EXPECT_EQ(http(QStringLiteral("GET"), doc("other-project"), {}, "owner").status, 404);
    EXPECT_EQ(http(QStringLiteral("GET"), doc("demo-solvane"), {}, "owner").status, 404);

    // An account is added and a token issued directly on the backend state, under its mutex,
    // without going through Auth.
    std::string token;
    {
        std::lock_guard lock(local.state().mutex);
        solvane::local_backend::Account account;
        account.uid = "u1";
        account.email = "u1@example.com";
        local.state().accounts["u1"] = account;
        token = local.state().issueIdToken("u1");
    }
    const QString own = root + QStringLiteral("demo-solvane/databases/(default)/documents/users/u1");
    const QString foreign = root + QStringLiteral("other-project/databases/(default)/documents/users/u1");
    // The user's document does not exist yet, so a GET gets 404. The foreign project's path is
    // also 404, even with a valid token.
    EXPECT_EQ(http(QStringLiteral("GET"), own, {}, QByteArray::fromStdString(token)).status, 404);
    EXPECT_EQ(http(QStringLiteral("GET"), foreign, {}, QByteArray::fromStdString(token)).status, 404);
    // A write to the user's own document in the backend's project succeeds, and the following read
    // finds it.
    EXPECT_EQ(http(QStringLiteral("PATCH"),
                   root + QStringLiteral("demo-solvane/databases/(default)/documents/users/u1"),
                   R"({"fields":{"email":{"stringValue":"u1@example.com"}}})",
                   QByteArray::fromStdString(token))
                  .status,
              200);
    EXPECT_EQ(http(QStringLiteral("GET"), own, {}, QByteArray::fromStdString(token)).status, 200);
}

// Every AuthConformance case runs once per peer; the Google emulator runs skip when it is
// unavailable.
INSTANTIATE_TEST_SUITE_P(Peers, AuthConformance, ::testing::Values(Peer::localBackend, Peer::googleEmulator),
                         peerName);

} // namespace
