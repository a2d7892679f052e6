// One user's send against the local backend exactly as scripts/run starts it: the separate
// solvane-local-backend executable, and the program configured only through the environment
// variables scripts/run sets. Sign-up and sign-in, the starter credit and the session key
// through the Cloud Functions client, the user's own database, then three models answering.
//
// SOLVANE_INTEGRATION_BACKEND=host:port points the test at a backend already running (for
// instance the one scripts/run started) instead of starting one.

#include "app_firebase_stack.h"
#include "backend_process.h"
#include "qt_message_capture.h"

#include "backend/custom_cloud_functions/backend_functions.h"
#include "backend/schema/users_record.h"
#include "backend/sqlite/sqlite_manager.h"
#include "custom_code/actions/execute_single_model_call.h"
#include "custom_code/actions/fire_parallel_open_router_requests.h"
#include "custom_code/actions/model_slots.h"
#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"
#include "network/http_request.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

using namespace solvane;
using namespace solvane::testing;

namespace {

// The variables scripts/run gives the program.
const char* const kRunVariables[] = {"FIREBASE_AUTH_EMULATOR_HOST", "FIRESTORE_EMULATOR_HOST",
                                     "SOLVANE_FUNCTIONS_EMULATOR_HOST", "SOLVANE_OPENROUTER_BASE",
                                     "SOLVANE_SITE_BASE"};

class LocalBackendSendTest : public ::testing::Test, protected AppFirebaseStack {
protected:
    void SetUp() override {
        ASSERT_TRUE(appData.isValid());
        ASSERT_TRUE(documents.isValid());
        address = qEnvironmentVariable("SOLVANE_INTEGRATION_BACKEND").trimmed();
        if (address.isEmpty()) {
            address = backend.start(std::chrono::seconds(5));
            ASSERT_FALSE(address.isEmpty()) << "the local backend did not report its address";
        }
        for (const char* name : kRunVariables) {
            const bool isHostPort = QByteArray(name).endsWith("_HOST");
            qputenv(name, (isHostPort ? address : QStringLiteral("http://") + address).toUtf8());
        }

        KnownFolders::setApplicationDataOverride(appData.path());
        KnownFolders::setDocumentsOverride(documents.path());
        SQLiteManager::resetForTests();
        setEngineTimings(EngineTimings::waitsScaledDown(100));

        // The program's own readings: the build's Firebase options and the endpoints the
        // environment names; the Cloud Functions client finds its address the same way.
        const firebase::Endpoints endpoints = firebase::Endpoints::fromEnvironment();
        ASSERT_TRUE(endpoints.authEmulator && endpoints.firestoreEmulator);
        setUpStack(endpoints, firebase::FirebaseOptions::fromBuildSettings(), appData.path());
        registerWindowsFunctions();
        WindowsFirebaseFunctions::setCallDeadline(std::chrono::seconds(5));
    }

    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([] { return runningModelCalls() == 0; }, 5000));
        WindowsFirebaseFunctions::setCallDeadline(std::chrono::seconds(60));
        WindowsFirebaseFunctions::setIdTokenProvider({});
        FirebaseFunctionsPlatform::setInstance(nullptr);
        tearDownStack();
        setEngineTimings(EngineTimings());
        SQLiteManager::resetForTests();
        KnownFolders::setApplicationDataOverride(QString());
        KnownFolders::setDocumentsOverride(QString());
        for (const char* name : kRunVariables) {
            qunsetenv(name);
        }
        if (qEnvironmentVariable("SOLVANE_INTEGRATION_BACKEND").isEmpty()) {
            EXPECT_TRUE(backend.stop()) << "the local backend did not stop on SIGTERM";
        }
    }

    static qint64 count(SqliteDatabase& db, const QString& sql, QVariantList params) {
        return await(db.query(sql, params)).front().values().at(0).toLongLong();
    }

    QTemporaryDir appData;
    QTemporaryDir documents;
    BackendProcess backend;
    QString address;
};

TEST_F(LocalBackendSendTest, ANewUsersSendIsAnsweredAndStoredInTheirOwnDatabase) {
    QtMessageCapture qtMessages;
    LogCapture log;
    // A fresh address per run, so that a reused backend never has the account already.
    const QString email = QStringLiteral("send-%1@solvane.ae").arg(QDateTime::currentMSecsSinceEpoch());
    const QString password = QStringLiteral("integration-pw-1");

    // The signed-in user as the root view follows it.
    const auto userStream = solvaneFirebaseUserStream([](const SolvaneFirebaseUser&) {});
    const auto signedInAs = [](const QString& uid) {
        return QTest::qWaitFor([&] { return currentUserUid() == uid; }, 3000);
    };

    // Sign-up signs the user in; a second sign-in after signing out returns the same user.
    const auto created = await(authManager().createAccountWithEmail(email, password));
    ASSERT_TRUE(created) << (notices.notices.empty() ? std::string()
                                                     : notices.notices.back().text.toStdString());
    const QString uid = created->uid().value_or(QString());
    ASSERT_FALSE(uid.isEmpty());
    EXPECT_TRUE(signedInAs(uid));
    await(authManager().signOut());
    EXPECT_TRUE(signedInAs(QString()));
    const auto signedIn = await(authManager().signInWithEmail(email, password));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->uid(), uid);
    ASSERT_TRUE(signedInAs(uid));

    // The starter credit is for a verified address: before, none.
    const auto early = await(backend_functions::claimStarterCredit());
    EXPECT_FALSE(early.granted);
    EXPECT_EQ(early.reason, QStringLiteral("email_not_verified"));
    {
        // The person follows the verification link (the backend's control route does what it does).
        network::Client client;
        auto verify =
            network::request(QUrl(QStringLiteral("http://%1/emulator/control/verifyEmail").arg(address)));
        verify.setHeader("Content-Type", "application/json");
        std::unique_ptr<network::Reply> reply(network::send(
            client, verify, "POST", QJsonDocument(QJsonObject{{QStringLiteral("email"), email}}).toJson()));
        ASSERT_FALSE(await(network::finishWithin(reply.get(), std::chrono::seconds(30))));
        ASSERT_EQ(reply->status(), 200);
    }

    // The session key, as a new solo user gets it: starter credit, a key minted on it, the key.
    const auto credit = await(backend_functions::claimStarterCredit());
    EXPECT_TRUE(credit.granted);
    ASSERT_TRUE(credit.amount);
    EXPECT_GT(*credit.amount, 0);
    // The functions and Firestore are one backend, as with scripts/run: the credit is in the
    // user document the program reads.
    const auto reference = currentUserReference();
    ASSERT_TRUE(reference);
    const UsersRecord record = await(UsersRecord::getDocumentOnce(*reference));
    EXPECT_TRUE(record.starterCreditGranted());
    EXPECT_EQ(record.balance(), *credit.amount);
    await(backend_functions::mintProvisionedKey(*credit.amount));
    const auto sessionKey = await(backend_functions::getDecryptedSessionKey()).apiKey;
    ASSERT_TRUE(sessionKey);
    EXPECT_TRUE(sessionKey->startsWith(QStringLiteral("sk-or-")));
    FFAppState::instance().sessionKey = *sessionKey;

    // The user's own database, a chat with one prompt, and the send.
    await(openUserDatabase(uid));
    std::shared_ptr<SqliteDatabase> db = SQLiteManager::database();
    const QString userFile = QFileInfo(db->path()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(userFile).fileName(), QStringLiteral("solvane_") + uid + QStringLiteral(".db"));
    EXPECT_TRUE(userFile.startsWith(QFileInfo(appData.path()).canonicalFilePath()));
    const qint64 chatId = 4242;
    const QString prompt = QStringLiteral("Which seeds sprout fastest?");
    await(SQLiteManager::instance().createChat(chatId));
    const qint64 promptId = await(SQLiteManager::instance().savePrompt(chatId, QString(), prompt));
    const QStringList models = {QStringLiteral("anthropic/claude-3.5-sonnet"),
                                QStringLiteral("openai/gpt-4o"),
                                QStringLiteral("google/gemini-2.0-flash-001")};
    // The zero-retention list comes from the backend too, as the model pickers load it.
    EXPECT_GT(await(loadHonestZdrModelIds()), 0);
    await(fireParallelOpenRouterRequests(FFAppState::instance().sessionKey, prompt, chatId, promptId, models,
                                         FFAppState::instance().zdrModelIds, 1440, QString()));
    ASSERT_TRUE(QTest::qWaitFor([] { return runningModelCalls() == 0; }, 5000));

    const auto& windows = FFAppState::instance().workspaceWindows;
    ASSERT_EQ(windows.size(), models.size());
    for (int i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(models[i].toStdString());
        EXPECT_EQ(windows[i].value(QStringLiteral("model")).toString(), models[i]);
        EXPECT_EQ(windows[i].value(QStringLiteral("status")).toString(), QStringLiteral("done"));
        EXPECT_EQ(windows[i].value(QStringLiteral("responseType")).toString(), QStringLiteral("text"));
        EXPECT_TRUE(windows[i]
                        .value(QStringLiteral("message"))
                        .toString()
                        .contains(QStringLiteral("Answer from ") + models[i]));
    }

    // Read back through a connection of its own to the user's file: the answers and the usage
    // of every model are there.
    const auto file = await(SqliteDatabase::open(userFile));
    for (const QString& model : models) {
        SCOPED_TRACE(model.toStdString());
        EXPECT_EQ(
            count(*file,
                  QStringLiteral("SELECT COUNT(*) FROM ai_responses WHERE prompt_id = ? AND chat_id = ? AND "
                                 "model_name = ? AND status = 'success' AND response_text LIKE ?"),
                  {promptId, chatId, model, QStringLiteral("%Answer from ") + model + QStringLiteral("%")}),
            1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return count(*file,
                             QStringLiteral(
                                 "SELECT COUNT(*) FROM usage_log WHERE prompt_id = ? AND model_id = ? "
                                 "AND prompt_tokens > 0 AND completion_tokens > 0 AND cost > 0"),
                             {promptId, model}) == 1;
            },
            3000));
    }

    // The key went nowhere near a stored answer or a log line.
    EXPECT_EQ(count(*file,
                    QStringLiteral("SELECT COUNT(*) FROM ai_responses WHERE instr(response_text, ?) > 0"),
                    {*sessionKey}),
              0);
    QStringList lines = log.lines() + qtMessages.messages();
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(*sessionKey)) << line.toStdString();
    }
}

// The executable as scripts/run starts it knows no all-powerful bearer: the emulator's "owner"
// reads as any other token it did not issue, so another process on this computer can neither
// write a balance nor make itself a company's member with it.
TEST_F(LocalBackendSendTest, TheEmulatorsOwnerBearerIsRefusedUnlessTheBackendWasAskedForIt) {
    if (!qEnvironmentVariable("SOLVANE_INTEGRATION_BACKEND").isEmpty()) {
        GTEST_SKIP() << "a backend started elsewhere may have been asked for it";
    }
    const QString documentsUrl = QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/")
                                     .arg(address, firebase::FirebaseOptions::fromBuildSettings().projectId);
    const QByteArray company =
        QJsonDocument(
            QJsonObject{{QStringLiteral("fields"), QJsonObject{{QStringLiteral("subscription_status"),
                                                                QJsonObject{{QStringLiteral("stringValue"),
                                                                             QStringLiteral("active")}}}}}})
            .toJson();
    const struct {
        const char* method;
        QString path;
        QByteArray body;
    } rows[] = {
        {"GET", QStringLiteral("users/someone"), {}},
        {"PATCH", QStringLiteral("users/someone"), R"({"fields":{"balance":{"doubleValue":1000}}})"},
        {"POST", QStringLiteral("companies?documentId=example.com"), company},
        {"DELETE", QStringLiteral("companies/example.com"), {}},
    };
    network::Client client;
    for (const auto& row : rows) {
        auto request = network::request(QUrl(documentsUrl + row.path));
        request.setHeader("Content-Type", "application/json");
        request.setHeader("Authorization", "Bearer owner");
        std::unique_ptr<network::Reply> reply(network::send(client, request, row.method, row.body));
        ASSERT_FALSE(await(network::finishWithin(reply.get(), std::chrono::seconds(30))));
        EXPECT_EQ(reply->status(), 401) << row.method << " " << row.path.toStdString();
    }
}

} // namespace
