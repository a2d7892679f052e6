// Streamed attempts run on the streaming thread and hand their outcome to the UI thread as one
// queued call; these tests are about the two halves meeting: an owner that goes at any moment,
// and the program ending with a stream still open.
#include "engine_fixture.h"

#include "custom_code/actions/openrouter_completion.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace engine_test;
using solvane::StreamedAttempt;

namespace {

const QByteArray kBody = "{\"model\":\"openai/gpt-4o\"}";

// Waits for the streaming thread without running the UI thread's event loop, so that whatever
// it hands over stays queued.
bool streamingThreadIdleWithoutEvents() {
    const QDeadlineTimer deadline(10000);
    while (solvane::openStreamedAttempts() != 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

using StreamingThreadTest = EngineFixture;

// The streaming thread held just before it hands an outcome over, until the test lets it go.
QSemaphore gAtHandOver;
QSemaphore gHandOverReleased;
void holdAtHandOver() {
    gAtHandOver.release();
    gHandOverReleased.acquire();
}

// The owner goes before the attempt starts on its thread, while its answer streams in, while the
// streaming thread is handing its outcome over, or once the hand-over is queued: the stream ends
// on its thread, nothing reaches the freed attempt (a post to it would be a use after free), and
// the thread carries the next attempt through as before.
TEST_F(StreamingThreadTest, AttemptWhoseOwnerGoesHandsNothingOverAndTheNextOneIsWhole) {
    std::vector<lb::StreamEvent> events(40);
    std::string expected;
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].content = "w" + std::to_string(i) + " \u00e9";
        expected += events[i].content;
    }
    const std::string sse = lb::sseStream("openai/gpt-4o", events);
    // The first half, then nothing for a minute (ended by the client, or by the server's stop).
    const lb::ScriptedReply stalledHalfway = lb::ScriptedReply::chunked(
        200, {{sse.substr(0, sse.size() / 2)}, {sse.substr(sse.size() / 2), std::chrono::minutes(1)}});
    const lb::ScriptedReply whole = lb::ScriptedReply::chunked(200, lb::cutIntoChunks(sse));

    enum class When { BeforeItStarts, MidStream, DuringHandOver, AnswerOnItsWay };
    struct Case {
        const char* name;
        When when;
        lb::ScriptedReply reply;
        size_t requestsSent;
    };
    const std::vector<Case> cases = {
        {"before it starts", When::BeforeItStarts, whole, 0},
        {"mid-stream", When::MidStream, stalledHalfway, 1},
        {"during the hand-over", When::DuringHandOver, whole, 1},
        {"answer on its way", When::AnswerOnItsWay, whole, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().clearRequests();
        backend.server().script(lb::kChatCompletionsPath, {c.reply, whole});
        auto owner = std::make_unique<QObject>();
        auto* attempt = new StreamedAttempt(kKey, kBody, std::chrono::seconds(30), owner.get());
        if (c.when == When::MidStream) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return backend.server().requestsTo(lb::kChatCompletionsPath).size() == 1; }, 10000));
        } else if (c.when == When::AnswerOnItsWay) {
            ASSERT_TRUE(streamingThreadIdleWithoutEvents());
        } else if (c.when == When::DuringHandOver) {
            solvane::setBeforeHandOverForTests(&holdAtHandOver);
            ASSERT_TRUE(gAtHandOver.tryAcquire(1, 10000));
            solvane::setBeforeHandOverForTests(nullptr);
        }
        EXPECT_FALSE(attempt->isFinished());
        owner.reset(); // the attempt goes with it
        if (c.when == When::DuringHandOver) {
            gHandOverReleased.release();
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return solvane::openStreamedAttempts() == 0; }, 10000));
        QCoreApplication::sendPostedEvents();

        // The next attempt: queued behind the owner's end on the same thread, and whole.
        StreamedAttempt next(kKey, kBody, std::chrono::seconds(30));
        int handOvers = 0;
        QObject::connect(&next, &StreamedAttempt::finished, [&handOvers] { ++handOvers; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return next.isFinished(); }, 10000));
        const solvane::StreamResult result = next.takeResult();
        EXPECT_EQ(result.text, QString::fromStdString(expected));
        EXPECT_FALSE(result.error.has_value());
        EXPECT_EQ(handOvers, 1);
        EXPECT_EQ(backend.server().requestsTo(lb::kChatCompletionsPath).size(), c.requestsSent + 1);
    }
}

// Many attempts at once, every other one's owner going as the others finish (so at whatever
// point its stream is: queued, mid-body, read and handed over, or done): the rest arrive whole,
// and every stream ends on its thread.
TEST_F(StreamingThreadTest, OwnersGoingWhileOthersFinishLeaveTheRestWhole) {
    std::vector<lb::StreamEvent> events(200);
    std::string expected;
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].content = std::to_string(i) + "\u20ac ";
        expected += events[i].content;
    }
    backend.server().script(
        lb::kChatCompletionsPath,
        {lb::ScriptedReply::chunked(200, lb::cutIntoChunks(lb::sseStream("openai/gpt-4o", events)))}, true);
    constexpr int kAttempts = 24;
    std::vector<std::unique_ptr<QObject>> owners;
    std::vector<StreamedAttempt*> attempts;
    for (int i = 0; i < kAttempts; ++i) {
        owners.push_back(std::make_unique<QObject>());
        attempts.push_back(new StreamedAttempt(kKey, kBody, std::chrono::seconds(30), owners.back().get()));
    }
    const auto finishedKept = [&] {
        int n = 0;
        for (int i = 0; i < kAttempts; i += 2) {
            n += attempts[size_t(i)]->isFinished() ? 1 : 0;
        }
        return n;
    };
    for (int gone = 1; gone < kAttempts; gone += 2) {
        owners[size_t(gone)].reset();
        const int before = finishedKept();
        // Paces the deletions only; the wait below says whether the rest arrived.
        if (!QTest::qWaitFor([&] { return finishedKept() > before || finishedKept() == kAttempts / 2; },
                             10000)) {
            break;
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finishedKept() == kAttempts / 2; }, 10000));
    for (int i = 0; i < kAttempts; i += 2) {
        const solvane::StreamResult result = attempts[size_t(i)]->takeResult();
        EXPECT_EQ(result.text, QString::fromStdString(expected)) << "attempt " << i;
    }
    owners.clear();
    EXPECT_TRUE(QTest::qWaitFor([] { return solvane::openStreamedAttempts() == 0; }, 10000));
}

// Every way an attempt can end reaches the UI thread in the form streamCompletion() gives it.
TEST_F(StreamingThreadTest, OutcomesCrossTheThreadAsTheyWere) {
    std::vector<lb::StreamEvent> events(3);
    events[0].content = "one ";
    events[1].content = "two";
    events[2].usage = lb::completionUsage(4, 2, 0.25);
    const std::string sse = lb::sseStream("openai/gpt-4o", events);
    struct Case {
        const char* name;
        lb::ScriptedReply reply;
        QString text;
        std::optional<QString> error;
        const char* thrown; // "timeout", "failure" or null
    };
    const std::vector<Case> cases = {
        {"answer with usage",
         lb::ScriptedReply::chunked(200, lb::cutIntoChunks(sse)),
         "one two",
         {},
         nullptr},
        {"server's error", lb::ScriptedReply::json(402, {{"error", {{"message", "Insufficient credits"}}}}),
         QString(), QString("Insufficient credits"), nullptr},
        {"no head in time", lb::ScriptedReply::stall(), QString(), {}, "timeout"},
        {"connection dropped", lb::ScriptedReply::drop(), QString(), {}, "failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.server().script(lb::kChatCompletionsPath, {c.reply});
        StreamedAttempt attempt(kKey, kBody, std::chrono::milliseconds(500));
        ASSERT_TRUE(QTest::qWaitFor([&] { return attempt.isFinished(); }, 10000));
        if (c.thrown == nullptr) {
            const solvane::StreamResult result = attempt.takeResult();
            EXPECT_EQ(result.text, c.text);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(result.usage != nullptr, c.error == std::nullopt);
        } else if (std::string(c.thrown) == "timeout") {
            EXPECT_THROW(attempt.takeResult(), solvane::CompletionTimeout);
        } else {
            EXPECT_THROW(attempt.takeResult(), solvane::CompletionFailure);
        }
    }
}

// Runs after main has returned: the application object, its post routines and the streaming
// thread are gone by then.
void checkNoStreamLeftOpen() {
    if (solvane::openStreamedAttempts() != 0) {
        std::fprintf(stderr, "a streamed attempt was still open after the application went\n");
        std::_Exit(1);
    }
}

// The program ends while a stream is open: the application's going ends it on its thread and
// stops the thread (a thread still running, a leak or a freed object touched fails the
// sanitizer build; a stream left open fails the check above).
TEST(StreamingThreadExitTest, AStreamStillOpenAtExitIsEndedOnItsThread) {
    static lb::Server server; // still serving at exit
    server.script(lb::kChatCompletionsPath, {lb::ScriptedReply::stall()}, true);
    server.recordRequests();
    ASSERT_TRUE(server.start());
    qputenv("SOLVANE_OPENROUTER_BASE", QByteArray::fromStdString(server.baseUrl()));
    std::atexit(checkNoStreamLeftOpen);
    auto* attempt = new StreamedAttempt(kKey, kBody, std::chrono::minutes(2), QCoreApplication::instance());
    ASSERT_TRUE(
        QTest::qWaitFor([] { return server.requestsTo(lb::kChatCompletionsPath).size() == 1; }, 10000));
    EXPECT_FALSE(attempt->isFinished());
    EXPECT_EQ(solvane::openStreamedAttempts(), 1);
}

} // namespace
