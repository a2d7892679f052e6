/*
 * Tests the Firestore client against the local backend under a small ruleset: update masks and
 * preconditions, permission errors, polling watches, own writes echoed to watches, redirects, and
 * ending in-flight requests on destruction. The FirestoreClient fixture installs the rules, signs
 * up an owner and sets path to that owner's user document. Each test builds clients with
 * makeFirestore, which draws ID tokens from the owner's Auth. Watches report through callbacks
 * into a Recorder, whose sizes tests wait on with qWaitFor.
 */
#include "firebase_fixture.h"

#include "redirect_servers.h"
#include "security_rules.h"
#include "state.h"

using namespace solvane::firebase;
using namespace solvane::firebase::testing;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// These cases are about the client (masks, preconditions, errors, watches), not the project's
// rules, which tests/tools/local_backend/firestore_rules_test.cpp holds to Firestore: here the
// backend enforces rules that let a user write any field of their own document, and a company
// its administrator.
const char* const kClientCaseRules = R"(rules_version = '2';
service cloud.firestore {
  match /databases/{database}/documents {
    match /users/{uid} {
      allow read, write: if request.auth != null && request.auth.uid == uid;
    }
    match /companies/{id} {
      allow get: if request.auth != null && (resource == null || resource.data.admin_uid == request.auth.uid);
      allow create, update: if request.auth != null && request.resource.data.admin_uid == request.auth.uid
        && (resource == null || resource.data.admin_uid == request.auth.uid);
    }
  }
})";

class FirestoreClient : public FirebaseFixture {
protected:
    void SetUp() override {
        FirebaseFixture::SetUp();
        {
            std::lock_guard lock(backend.state().mutex);
            // The rules are installed under the lock before any client exists, so every request in
            // the test is judged by them.
            backend.state().rules = solvane::local_backend::rules::Ruleset::parse(kClientCaseRules);
        }
        auth = makeAuth();
        uid = signUp(*auth, QStringLiteral("owner@example.com")).uid;
        path = QStringLiteral("users/") + uid;
    }

    // Unlike a code-and-message comparison, this keeps only the error code.
    QString errorCode(const std::function<void()>& call) {
        try {
            call();
        } catch (const FirestoreError& e) {
            return e.code();
        }
        return QStringLiteral("no error");
    }

    std::unique_ptr<Auth> auth;
    QString uid;
    QString path;
};

TEST_F(FirestoreClient, UpdateSendsAMaskOfExactlyTheGivenFieldsAndKeepsTheRest) {
    auto db = makeFirestore(auth.get());
    // set writes the whole document. create then fails with already-exists because it requires the
    // document to be absent.
    await(db->set(
        path, {{QStringLiteral("a"), Value(qint64(1))}, {QStringLiteral("b"), Value(QStringLiteral("x"))}}));
    EXPECT_EQ(errorCode([&] {
                  await(db->create(path, {{QStringLiteral("a"), Value(qint64(2))}}));
              }),
              QStringLiteral("already-exists"));

    backend.server().clearRequests();
    await(db->update(path, {{QStringLiteral("b"), Value(QStringLiteral("y"))},
                            {QStringLiteral("profile.city"), Value(QStringLiteral("Dubai"))}}));
    const auto requests = backend.server().requests();
    ASSERT_FALSE(requests.empty());
    const auto& patch = requests.back();
    EXPECT_EQ(patch.method, "PATCH");
    // The query must list exactly the given field paths, in order, with the dotted path as one
    // entry. It must add currentDocument.exists=true, so that an update cannot create a document.
    const std::string query = patch.target.substr(patch.target.find('?') + 1);
    EXPECT_EQ(query,
              "updateMask.fieldPaths=b&updateMask.fieldPaths=profile.city&currentDocument.exists=true");

    const DocumentSnapshot snap = await(db->get(path));
    ASSERT_TRUE(snap.exists);
    // "a" survives because it is outside the mask, and "profile.city" lands as a nested map.
    const ValueMap expected{{QStringLiteral("a"), Value(qint64(1))},
                            {QStringLiteral("b"), Value(QStringLiteral("y"))},
                            {QStringLiteral("profile"),
                             Value(ValueMap{{QStringLiteral("city"), Value(QStringLiteral("Dubai"))}})}};
    EXPECT_EQ(snap.data, expected);

    // After a deletion behind the client's back, the exists precondition makes update fail with
    // not-found without recreating the document, while create succeeds.
    ASSERT_TRUE(solvane::local_backend::deleteDocumentAsBackend(backend.state(), path.toStdString()));
    EXPECT_EQ(errorCode([&] {
                  await(db->update(path, {{QStringLiteral("b"), Value(true)}}));
              }),
              QStringLiteral("not-found"));
    EXPECT_FALSE(await(db->get(path)).exists);
    await(db->create(path, {{QStringLiteral("uid"), Value(uid)}}));
    EXPECT_TRUE(await(db->get(path)).exists);
}

TEST_F(FirestoreClient, OwnerChecksKeepUsersToTheirOwnDocumentsAndCompaniesToTheirAdmin) {
    auto db = makeFirestore(auth.get());
    // The second user's client keeps its sign-in in memory only.
    Auth::Settings s;
    s.options = options();
    s.endpoints = endpoints();
    Auth stranger(s);
    const QString strangerUid = await(stranger.createUserWithEmailAndPassword(QStringLiteral("s@example.com"),
                                                                              QStringLiteral("abcdef1")))
                                    .uid;
    Firestore::Settings fs;
    fs.options = options();
    fs.endpoints = endpoints();
    // stranger is declared before strangerDb, so it outlives the reference this provider holds.
    fs.idToken = [&stranger]() -> QCoro::Task<QString> { co_return co_await stranger.getIdToken(false); };
    Firestore strangerDb(fs);
    auto anonymous = makeFirestore(nullptr);

    await(db->set(path, {{QStringLiteral("email"), Value(QStringLiteral("owner@example.com"))}}));
    EXPECT_EQ(errorCode([&] { await(strangerDb.get(path)); }), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCode([&] { await(anonymous->get(path)); }), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCode([&] {
                  await(strangerDb.update(path, {{QStringLiteral("x"), Value(true)}}));
              }),
              QStringLiteral("permission-denied"));

    // A fresh id means the company does not exist yet, so the rules' resource == null branch
    // applies to the first create.
    const QString company = QStringLiteral("companies/") + Firestore::newDocumentId();
    EXPECT_EQ(errorCode([&] {
                  // A create must name its own author as admin_uid, so naming the owner is refused
                  // to the stranger.
                  await(strangerDb.create(company, {{QStringLiteral("admin_uid"), Value(uid)}}));
              }),
              QStringLiteral("permission-denied"));
    await(db->create(company, {{QStringLiteral("admin_uid"), Value(uid)},
                               {QStringLiteral("plan"), Value(QStringLiteral("team"))}}));
    EXPECT_TRUE(await(db->get(company)).exists);
    // An existing company can be read only by its admin.
    EXPECT_EQ(errorCode([&] { await(strangerDb.get(company)); }), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCode([&] {
                  // Even the admin cannot hand the company to another uid, because the new
                  // admin_uid must equal the writer's.
                  await(db->update(company, {{QStringLiteral("admin_uid"), Value(strangerUid)}}));
              }),
              QStringLiteral("permission-denied"));
}

// Collects watch callbacks in arrival order. Tests poll the sizes of these vectors to wait for
// deliveries.
struct Recorder {
    std::vector<DocumentSnapshot> snapshots;
    std::vector<QString> errors;
};

TEST_F(FirestoreClient, SnapshotStreamDeliversFirstStateEachChangeDeletionAndNothingWhenUnchanged) {
    auto db = makeFirestore(auth.get(), 10ms);
    Recorder r;
    const auto id = db->watch(
        path, [&](const DocumentSnapshot& s) { r.snapshots.push_back(s); },
        [&](const FirestoreError& e) { r.errors.push_back(e.code()); });
    // The first poll reports the still-missing document as a snapshot without data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.snapshots.size() == 1; }, 3000));
    EXPECT_FALSE(r.snapshots[0].exists);

    // Written straight into backend state in REST value form, bypassing the client and the rules.
    // The string "25" of an integerValue decodes to qint64 25.
    solvane::local_backend::setDocumentAsBackend(backend.state(), path.toStdString(),
                                                 {{"balance", {{"integerValue", "25"}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.snapshots.size() == 2; }, 3000));
    EXPECT_EQ(r.snapshots[1].data.at(QStringLiteral("balance")), Value(qint64(25)));

    // At a 10 ms interval, 60 ms covers several polls, and none of them may deliver a snapshot of
    // the unchanged document.
    QTest::qWait(60); // several polls of an unchanged document
    EXPECT_EQ(r.snapshots.size(), 2u);

    solvane::local_backend::updateFieldsAsBackend(backend.state(), path.toStdString(),
                                                  {{"balance", {{"doubleValue", 30.5}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.snapshots.size() == 3; }, 3000));
    EXPECT_EQ(r.snapshots[2].data.at(QStringLiteral("balance")), Value(30.5));

    solvane::local_backend::deleteDocumentAsBackend(backend.state(), path.toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.snapshots.size() == 4; }, 3000));
    EXPECT_FALSE(r.snapshots[3].exists);
    // A deletion is delivered as a snapshot that does not exist and has empty data.
    EXPECT_TRUE(r.snapshots[3].data.empty());
    EXPECT_TRUE(r.errors.empty());
    db->unwatch(id);
}

TEST_F(FirestoreClient, OwnWritesReachTheStreamAtOnce) {
    // With a 60-second poll, only the client's own writes can produce snapshots two and three.
    auto db = makeFirestore(auth.get(), 60s); // no poll would see the write within the test
    Recorder r;
    db->watch(
        path, [&](const DocumentSnapshot& s) { r.snapshots.push_back(s); }, [](const FirestoreError&) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.snapshots.size() == 1; }, 3000));

    await(db->create(path, {{QStringLiteral("email"), Value(QStringLiteral("owner@example.com"))}}));
    // The size is checked right after await returns, so the snapshot must be delivered before the
    // write completes.
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_TRUE(r.snapshots[1].exists);
    await(db->update(path, {{QStringLiteral("country"), Value(QStringLiteral("Oman"))}}));
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_EQ(r.snapshots[2].data.at(QStringLiteral("country")), Value(QStringLiteral("Oman")));
    // The snapshot after update holds the merged document, with the earlier field kept.
    EXPECT_EQ(r.snapshots[2].data.at(QStringLiteral("email")), Value(QStringLiteral("owner@example.com")));
}

// Reads and writes carry the user's ID token: a redirect is an error with its status and is
// not followed.
TEST_F(FirestoreClient, RedirectsAreErrorsAndNotFollowed) {
    solvane::testing::RedirectServers servers(R"({"name":"elsewhere","fields":{}})");
    ASSERT_TRUE(servers.start());
    Firestore::Settings s;
    s.options = options();
    // Only the Firestore endpoint points at the redirecting server. Tokens come from the fixture's
    // signed-in Auth.
    s.endpoints = Endpoints::forEmulators(QString(), QString::fromStdString(servers.hostPort()));
    s.requestTimeout = 3000ms;
    // The raw pointer stays valid because the fixture's auth outlives db.
    Auth* signedIn = auth.get();
    s.idToken = [signedIn]() -> QCoro::Task<QString> { co_return co_await signedIn->getIdToken(false); };
    Firestore db(s);
    for (int status : solvane::testing::RedirectServers::kStatuses) {
        SCOPED_TRACE(status);
        servers.setStatus(status);
        QString message;
        try {
            await(db.get(path));
        } catch (const FirestoreError& e) {
            message = e.message();
        }
        // Each redirect status surfaces as the message "HTTP <status>".
        EXPECT_EQ(message, QStringLiteral("HTTP %1").arg(status));
    }
    // Exactly one request per status reached the redirector, and none reached its target.
    EXPECT_EQ(servers.redirector.requests().size(), std::size(solvane::testing::RedirectServers::kStatuses));
    EXPECT_EQ(servers.followed(), 0u);
}

TEST_F(FirestoreClient, ARefusedReadIsAnErrorEventThatEndsTheStream) {
    auto db = makeFirestore(auth.get(), 10ms);
    Recorder r;
    db->watch(
        QStringLiteral("users/somebody-else"), [&](const DocumentSnapshot& s) { r.snapshots.push_back(s); },
        [&](const FirestoreError& e) { r.errors.push_back(e.code()); });
    // Reading another user's document is refused. The refusal arrives as one error event and no
    // snapshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.errors.empty(); }, 3000));
    // Several more poll intervals pass to show that the stream has ended and reports nothing
    // further.
    QTest::qWait(60);
    EXPECT_EQ(r.errors, std::vector<QString>{QStringLiteral("permission-denied")});
    EXPECT_TRUE(r.snapshots.empty());
}

// Destroying the client ends what it still waits for: a watch's poll and a read in flight
// resume at once with a network failure (the read's caller sees "unavailable", the watch
// reports nothing), instead of staying suspended on replies deleted unanswered.
TEST_F(FirestoreClient, DestroyingTheClientEndsItsWatchesAndReads) {
    // The REST path of the owner's document in the default database, where both the watch's poll
    // and the read arrive.
    const std::string documentPath =
        "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents/" + path.toStdString();
    // The scripted stall holds requests to this path unanswered, as the wait for two of them below
    // shows.
    backend.server().script(documentPath, {solvane::local_backend::ScriptedReply::stall()}, true);
    auto db = makeFirestore(auth.get(), 10ms);
    Recorder r;
    db->watch(
        path, [&](const DocumentSnapshot& s) { r.snapshots.push_back(s); },
        [&](const FirestoreError& e) { r.errors.push_back(e.code()); });
    std::optional<QString> readCode;
    // The document path is taken by value, so the suspended coroutine keeps its own copy. readCode
    // outlives the coroutine.
    auto reading = [](Firestore& client, QString document, std::optional<QString>& out) -> QCoro::Task<void> {
        try {
            co_await client.get(document);
            out = QStringLiteral("no error");
        } catch (const FirestoreError& e) {
            out = e.code();
        }
    }(*db, path, readCode);
    // Both the watch's poll and the read must be in flight before the client is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.server().requestsTo(documentPath).size() == 2; }, 3000));
    EXPECT_FALSE(readCode);
    db.reset();
    // Destruction resumes the read before reset returns, with unavailable, and the coroutine has
    // finished.
    EXPECT_EQ(readCode, QStringLiteral("unavailable"));
    EXPECT_TRUE(reading.isReady());
    // After destruction, the watch reports neither a snapshot nor an error.
    QTest::qWait(30);
    EXPECT_TRUE(r.snapshots.empty());
    EXPECT_TRUE(r.errors.empty());
}

} // namespace
