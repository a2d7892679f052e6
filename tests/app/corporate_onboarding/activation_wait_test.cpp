// The wait for a company's activation against the local backend's Firestore, with short
// limits: what ends it, what does not, and that a finished wait stops watching.

#include "app_firebase_fixture.h"

#include "custom_code/actions/wait_for_company_activation.h"
#include "firebase_emulators.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

using namespace solvane;
using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;

namespace {

class ActivationWaitTest : public AppFirebaseFixture {
protected:
    void SetUp() override {
        AppFirebaseFixture::SetUp();
        setActivationWaitTimings({std::chrono::milliseconds(600), std::chrono::milliseconds(30)});
        addAccount("admin@haddad.ae", "pw-123456", true);
        ASSERT_TRUE(await(
            authManager().signInWithEmail(QStringLiteral("admin@haddad.ae"), QStringLiteral("pw-123456"))));
        uid = plugins::FirebaseAuthClient::instance().currentUser()->uid.toStdString();
    }
    void TearDown() override {
        setActivationWaitTimings({});
        AppFirebaseFixture::TearDown();
    }
    void setCompany(const std::string& id, const std::string& status) {
        local_backend::setDocumentAsBackend(
            backend.state(), "companies/" + id,
            {{"admin_uid", {{"stringValue", uid}}}, {"subscription_status", {{"stringValue", status}}}});
    }
    std::string companyPath(const std::string& id) {
        return "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents/companies/" + id;
    }
    // Runs the wait and measures how long it took.
    std::pair<bool, qint64> wait(const QString& id) {
        QElapsedTimer clock;
        clock.start();
        const bool active = await(waitForCompanyActivation(id));
        return {active, clock.elapsed()};
    }

    std::string uid;
    // Context of the test's later document changes: one still pending when the test ends goes
    // with the fixture instead of writing through it afterwards.
    QObject timers;
};

// Awaits the wait and keeps its outcome, so a test sees when the awaiting coroutine went on.
QCoro::Task<> keepOutcome(QString companyId, QObject* owner, std::optional<bool>* outcome) {
    *outcome = co_await waitForCompanyActivation(companyId, owner);
}

TEST_F(ActivationWaitTest, ActiveEndsTheWaitOtherStatusesKeepItToTheLimit) {
    // A wait that ends true ended before its limit; the long limit keeps a loaded machine from
    // reaching it first.
    setActivationWaitTimings({std::chrono::milliseconds(10000), std::chrono::milliseconds(30)});
    setCompany("already", "active");
    EXPECT_TRUE(wait(QStringLiteral("already")).first);

    setActivationWaitTimings({std::chrono::milliseconds(600), std::chrono::milliseconds(30)});

    // Only the exact text counts.
    for (const char* status : {"ACTIVE", "active ", "pending_payment"}) {
        SCOPED_TRACE(status);
        setCompany("other", status);
        auto [result, took] = wait(QStringLiteral("other"));
        EXPECT_FALSE(result);
        EXPECT_GE(took, 550);
    }

    // An empty id reads nothing and ends at once. (A read of the last wait's document that was
    // already on its way when that wait ended may still arrive meanwhile: it is not counted.)
    const auto readsOfOthers = [this] {
        size_t count = 0;
        for (const auto& request : backend.server().requests()) {
            count += request.path == companyPath("other") ? 0 : 1;
        }
        return count;
    };
    const size_t reads = readsOfOthers();
    QCoro::Task<bool> empty = waitForCompanyActivation(QString());
    // Ended before any turn of the event loop: nothing was waited for.
    ASSERT_TRUE(empty.isReady());
    EXPECT_FALSE(await(std::move(empty)));
    EXPECT_EQ(readsOfOthers(), reads);
}

TEST_F(ActivationWaitTest, AMissingDocumentAndPassingFailuresDoNotEndAPaidCheckoutsWait) {
    // The document appears only later, and its first reads fail (refused, then a server error).
    backend.server().script(
        companyPath("late"),
        {ScriptedReply::json(
             403, {{"error", {{"code", 403}, {"status", "PERMISSION_DENIED"}, {"message", "not yet"}}}}),
         ScriptedReply::json(
             503, {{"error", {{"code", 503}, {"status", "UNAVAILABLE"}, {"message", "try later"}}}})});
    setActivationWaitTimings({std::chrono::milliseconds(10000), std::chrono::milliseconds(30)});
    QTimer::singleShot(200, &timers, [this] { setCompany("late", "pending_payment"); });
    QTimer::singleShot(300, &timers, [this] { setCompany("late", "active"); });
    EXPECT_TRUE(wait(QStringLiteral("late")).first);
    EXPECT_GE(backend.server().requestsTo(companyPath("late")).size(), 3u);
}

TEST_F(ActivationWaitTest, ActivationAfterTheLimitChangesNothingAndAFinishedWaitStopsReading) {
    setCompany("slow", "pending_payment");
    QTimer::singleShot(900, &timers, [this] { setCompany("slow", "active"); });
    auto [active, ms] = wait(QStringLiteral("slow"));
    // The limit's deadline comes before the activation's, so the limit decides.
    EXPECT_FALSE(active);
    EXPECT_GE(ms, 550);
    // A read already on its way when the wait ended may still reach the server; a watch still
    // polling every 30 ms would add about six more in 200 ms.
    const size_t reads = backend.server().requestsTo(companyPath("slow")).size();
    QTest::qWait(200);
    EXPECT_LE(backend.server().requestsTo(companyPath("slow")).size(), reads + 1);
}

// The page that waits going away ends its wait at once, false, and the wait stops reading.
TEST_F(ActivationWaitTest, TheOwnersDestructionEndsTheWait) {
    // A limit far beyond the owner's end: only the owner can have ended the wait.
    setActivationWaitTimings({std::chrono::milliseconds(10000), std::chrono::milliseconds(30)});
    setCompany("pending", "pending_payment");
    auto owner = std::make_unique<QObject>();
    QTimer::singleShot(100, owner.get(), [&owner] { owner.reset(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(await(waitForCompanyActivation(QStringLiteral("pending"), owner.get())));
    EXPECT_LT(clock.elapsed(), 5000);
    // A read already under way when the wait ended may still reach the server; a watch still
    // polling every 30 ms would add about six more in 200 ms.
    const size_t reads = backend.server().requestsTo(companyPath("pending")).size();
    QTest::qWait(200);
    EXPECT_LE(backend.server().requestsTo(companyPath("pending")).size(), reads + 1);
}

// The owner's destruction ends the wait inside it, not at some later turn of the event loop,
// which a program closing its page on the way out never takes: the awaiting coroutine has gone
// on (and its frame is free) before the destruction returns.
TEST_F(ActivationWaitTest, TheOwnersDestructionEndsTheWaitBeforeItReturns) {
    setActivationWaitTimings({std::chrono::milliseconds(600000), std::chrono::milliseconds(30)});
    setCompany("pending", "pending_payment");
    auto owner = std::make_unique<QObject>();
    std::optional<bool> outcome;
    QCoro::Task<> waiting = keepOutcome(QStringLiteral("pending"), owner.get(), &outcome);
    // Suspended, watching the document.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !backend.server().requestsTo(companyPath("pending")).empty(); }, 5000));
    ASSERT_FALSE(outcome.has_value());
    owner.reset();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(*outcome);
}

} // namespace
