/*
 * Tests the shared helpers for logging, error handling and folders. LogCapture records log lines
 * while it lives. guarded and startGuarded run a function or start a coroutine task and turn an
 * escaping exception into one "name: message" log line. whileAlive ties a waiting task to a
 * QObject owner. The KnownFolders getters give way to overrides. A QTimer makes a task fail only
 * after it suspends, and Gate lets the test decide exactly when a task answers or fails relative
 * to the owner's destruction.
 */
#include "flutter_flow/guard.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

using solvane::LogCapture;

// "before" is logged with no capture alive and must appear in neither capture, while a line logged
// with both alive reaches both.
TEST(LogCapture, RecordsOnlyWhileAliveAndNests) {
    solvane::logLine(QStringLiteral("before"));
    LogCapture outer;
    {
        LogCapture inner;
        solvane::logLine(QStringLiteral("both"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("both")});
    }
    solvane::logLine(QStringLiteral("outer only"));
    EXPECT_EQ(outer.lines(), QStringList({QStringLiteral("both"), QStringLiteral("outer only")}));
}

TEST(Guarded, LogsOneLineAndSwallows) {
    LogCapture log;
    bool ran = false;
    solvane::guarded(QStringLiteral("saveThing"), [&] { ran = true; });
    solvane::guarded(QStringLiteral("saveThing"), [] { throw std::runtime_error("disk full"); });
    // A thrown value that is not a std::exception still gets its line, with "unknown error" as the
    // message.
    solvane::guarded(QStringLiteral("other"), [] { throw 42; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lines(),
              QStringList({QStringLiteral("saveThing: disk full"), QStringLiteral("other: unknown error")}));
}

namespace {

// Suspends on a 1 ms single-shot timer before throwing, so the failure arises only once the event
// loop runs, after startGuarded has returned.
QCoro::Task<> failAfterSuspension(bool* reached) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    *reached = true;
    throw std::runtime_error("late failure");
}

// Throws before any suspension, so its line is expected at once, while startGuarded is still
// starting it.
QCoro::Task<> failImmediately() {
    throw std::runtime_error("early failure");
    co_return;
}

} // namespace

TEST(StartGuarded, ExceptionAfterSuspensionIsLogged) {
    LogCapture log;
    bool reached = false;
    solvane::startGuarded(QStringLiteral("loadChat"), failAfterSuspension(&reached));
    solvane::startGuarded(QStringLiteral("early"), failImmediately());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("early: early failure")});
    // qWaitFor runs the event loop for up to 2000 ms so the timer fires; the late line must then
    // follow the early one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached; }, 2000));
    EXPECT_EQ(log.lines(), QStringList({QStringLiteral("early: early failure"),
                                        QStringLiteral("loadChat: late failure")}));
}

namespace {

// A wait only the test answers: answer() or fail() resumes the waiter at once, inside the call;
// unanswered, it waits for ever.
class Gate {
public:
    // What a coroutine awaits (coroutines await a copy of what they are given, so the gate
    // itself is held by address).
    struct Awaiter {
        Gate* gate;
        // Already answered: the coroutine does not suspend and reads the result at once.
        bool await_ready() const noexcept { return gate->answered_; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting_ = handle; }
        // After fail() the await throws instead of giving the value, which is how the failure test
        // makes the task fail.
        int await_resume() const {
            if (gate->failed_) {
                throw std::runtime_error("the gate failed");
            }
            return gate->value_;
        }
    };

    void answer(int value) { open(value, false); }
    void fail() { open(0, true); }

private:
    void open(int value, bool failed) {
        answered_ = true;
        value_ = value;
        failed_ = failed;
        // waiting_ is cleared before resuming, so whatever the resumed coroutine does sees no
        // stale handle, and a later open resumes nothing.
        if (auto handle = std::exchange(waiting_, {})) {
            handle.resume();
        }
    }
    bool answered_ = false;
    bool failed_ = false;
    int value_ = 0;
    std::coroutine_handle<> waiting_;
};

// Wraps the gate in a QCoro task so whileAlive can be given it.
QCoro::Task<int> passGate(Gate* gate) {
    Gate::Awaiter passing{gate};
    const int value = co_await passing;
    co_return value;
}

// Waits on the gate for `owner`, holding `held` in its frame for as long as it waits.
QCoro::Task<> ownedWait(QObject* owner, Gate* gate, std::shared_ptr<int> held, std::optional<int>* seen) {
    *seen = co_await solvane::whileAlive(owner, passGate(gate));
    *held += 1;
}

} // namespace

// Whichever comes first decides: the task's answer reaches the waiter, or the owner's
// destruction ends the waiter at once (its frame and what it holds are freed inside that
// destruction), without a log line; the task runs on to its end either way and its late answer
// reaches nobody.
TEST(WhileAlive, TheWaiterEndsWithTheAnswerOrWithItsOwner) {
    // noOwner passes a null owner, for which the waiter is expected to end at once.
    enum class First { answer, ownerDestroyed, noOwner };
    struct Case {
        const char* name;
        First first;
        std::optional<int> seen;
    };
    const Case cases[] = {
        {"the task answers first", First::answer, 7},
        {"the owner is destroyed first", First::ownerDestroyed, std::nullopt},
        {"no owner at all", First::noOwner, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Gate gate;
        auto owner = std::make_unique<QObject>();
        auto held = std::make_shared<int>(0);
        // After held.reset() only ownedWait's frame holds the int, so expired() tells whether that
        // coroutine frame has been freed.
        const std::weak_ptr<int> frame = held;
        std::optional<int> seen;
        solvane::startGuarded(
            QStringLiteral("Owned wait"),
            ownedWait(c.first == First::noOwner ? nullptr : owner.get(), &gate, held, &seen));
        held.reset();
        EXPECT_EQ(frame.expired(), c.first == First::noOwner) << "waits only while an owner is there";
        if (c.first == First::answer) {
            gate.answer(7);
            EXPECT_TRUE(frame.expired()) << "the waiter ended with the answer";
            owner.reset();
        } else {
            owner.reset();
            EXPECT_TRUE(frame.expired()) << "the waiter ended with its owner";
            gate.answer(7);
        }
        // seen is set only when the answer comes first; otherwise the frame was freed before the
        // assignment.
        EXPECT_EQ(seen, c.seen);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(" | ").toStdString();
    }
}

TEST(WhileAlive, TheTasksFailureReachesTheWaiter) {
    LogCapture log;
    Gate gate;
    QObject owner;
    std::optional<int> seen;
    solvane::startGuarded(QStringLiteral("Owned wait"),
                          ownedWait(&owner, &gate, std::make_shared<int>(0), &seen));
    // fail() resumes the waiter inside this call, so the error has passed through whileAlive and
    // startGuarded into the log by the time it returns.
    gate.fail();
    EXPECT_EQ(seen, std::nullopt);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Owned wait: the gate failed")});
}

TEST(KnownFolders, OverridesWinAndCanBeCleared) {
    const QString defaultDocs = solvane::KnownFolders::documents();
    EXPECT_FALSE(defaultDocs.isEmpty());
    EXPECT_FALSE(solvane::KnownFolders::applicationData().isEmpty());
    solvane::KnownFolders::setDocumentsOverride(QStringLiteral("/tmp/docs-x"));
    solvane::KnownFolders::setApplicationDataOverride(QStringLiteral("/tmp/data-x"));
    EXPECT_EQ(solvane::KnownFolders::documents(), QStringLiteral("/tmp/docs-x"));
    EXPECT_EQ(solvane::KnownFolders::applicationData(), QStringLiteral("/tmp/data-x"));
    // An empty override clears it and the default comes back.
    solvane::KnownFolders::setDocumentsOverride({});
    solvane::KnownFolders::setApplicationDataOverride({});
    EXPECT_EQ(solvane::KnownFolders::documents(), defaultDocs);
}
