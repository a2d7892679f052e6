/*
 * Exercises the in-process messenger that joins a host side and an app side, and the method and
 * event channels built on top of it. Each test creates an InProcessMessenger, registers a handler
 * on one side through link.host() or link.app(), sends from the other side, and runs the Qt event
 * loop until the queued delivery or reply arrives. Method calls go through callMethod and come
 * back as a MethodReply whose kind is Success, Error or NotImplemented. Event streams pair an
 * EventSink on the host with an EventChannelListener on the app side. Several tests destroy the
 * messenger mid-flight and check that every waiting sender is still answered and that no handler
 * runs afterwards.
 */
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

using namespace solvane::engine;

namespace {

// Runs the event loop until `done` holds; the deliveries are queued calls, so this takes
// milliseconds.
template <typename F> bool pumpUntil(F done) {
    // The 2000 ms limit keeps a delivery that never comes from hanging the test; callers wrap the
    // result in ASSERT_TRUE so a timeout fails the test rather than letting it read an empty
    // optional.
    return QTest::qWaitFor(done, 2000);
}

// Runs five turns of the event loop with no condition. It is used after a wait succeeds, so
// anything wrongly delivered late, such as a second reply or an event after the end, lands before
// the expectations are checked.
void pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Blocks on the coroutine from callMethod with QCoro::waitFor, so a test can read the MethodReply
// synchronously; args defaults to an empty EncodableValue.
MethodReply call(BinaryMessenger& messenger, const std::string& channel, const std::string& method,
                 EncodableValue args = {}) {
    return QCoro::waitFor(callMethod(messenger, channel, method, std::move(args)));
}

// Calls `method` on `channel` and keeps the reply in `out`.
QCoro::Task<> callInto(BinaryMessenger& messenger, std::string channel, std::optional<MethodReply>* out) {
    *out = co_await callMethod(messenger, std::move(channel), "m");
}

} // namespace

// Covers each way a handler can answer: a success that echoes the arguments, an explicit error
// with code, message and details, and a thrown exception that arrives as a handler-failed error
// carrying the exception text. A dropped result, an unknown method, an unknown channel and a call
// on the side that owns the handler all come back NotImplemented.
TEST(MethodChannel, RepliesSuccessErrorAndNotImplemented) {
    InProcessMessenger link;
    // The MethodChannel is a temporary destroyed at the end of this statement, yet later calls
    // still reach the handler, so the registration is held by link.host() and not by the channel
    // object.
    MethodChannel(link.host(), "test/plugin").setMethodCallHandler([](const MethodCall& c, auto result) {
        if (c.method == "echo") {
            result->success(c.arguments);
        } else if (c.method == "fail") {
            result->error("bad-input", "no such thing", EncodableMap{{"n", 3}});
        } else if (c.method == "throw") {
            throw std::runtime_error("boom");
        } else if (c.method == "drop") {
            // answers nothing: the dropped result must still release the caller
        } else {
            result->notImplemented();
        }
    });

    // A nested map holding a mixed list of an int, a double and a string checks that the codec
    // returns a structured value unchanged.
    const EncodableValue args = EncodableMap{{"list", EncodableList{1, 2.5, "three"}}};
    const MethodReply echo = call(link.app(), "test/plugin", "echo", args);
    ASSERT_EQ(echo.kind, MethodReply::Kind::Success);
    EXPECT_EQ(echo.result, args);

    const MethodReply fail = call(link.app(), "test/plugin", "fail");
    ASSERT_EQ(fail.kind, MethodReply::Kind::Error);
    EXPECT_EQ(fail.code, "bad-input");
    EXPECT_EQ(fail.message, "no such thing");
    EXPECT_EQ(fail.details, (EncodableValue(EncodableMap{{"n", 3}})));

    const MethodReply thrown = call(link.app(), "test/plugin", "throw");
    ASSERT_EQ(thrown.kind, MethodReply::Kind::Error);
    EXPECT_EQ(thrown.code, "handler-failed");
    EXPECT_EQ(thrown.message, "boom");

    // The drop handler returns without touching result, yet the caller is still released with
    // NotImplemented instead of waiting forever.
    EXPECT_EQ(call(link.app(), "test/plugin", "drop").kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(call(link.app(), "test/plugin", "unknown").kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(call(link.app(), "no/such/channel", "echo").kind, MethodReply::Kind::NotImplemented);
    // The host side's handler is not visible from the host side itself.
    EXPECT_EQ(call(link.host(), "test/plugin", "echo").kind, MethodReply::Kind::NotImplemented);
}

// Sends raw bytes straight through the binary messenger, bypassing MethodChannel, so the host side
// receives byte sequences that are not valid method calls.
TEST(MethodChannel, MalformedMessagesGetAnErrorReply) {
    InProcessMessenger link;
    bool handlerRan = false;
    MethodChannel(link.host(), "test/plugin").setMethodCallHandler([&](const MethodCall&, auto result) {
        handlerRan = true;
        result->success();
    });
    // Four inputs the codec must reject, the first of them empty; each must produce a
    // malformed-message error envelope.
    const MessageBytes malformed[] = {{}, {99}, {7, 5, 'a'}, {3, 1, 0, 0, 0}};
    for (const auto& message : malformed) {
        std::optional<MethodReply> reply;
        // The reply bytes are read with decodeEnvelope, the same decoding a method call applies to
        // its answer.
        link.app().send("test/plugin", message, [&](const MessageBytes& bytes) {
            reply = StandardMethodCodec::decodeEnvelope(bytes);
        });
        ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->kind, MethodReply::Kind::Error);
        EXPECT_EQ(reply->code, "malformed-message");
    }
    // handlerRan stays false across all four inputs, so rejection happens before the handler is
    // dispatched.
    EXPECT_FALSE(handlerRan);

    // An unreadable reply reaches the caller as an error, not as a crash or a success.
    link.host().setMessageHandler("test/garbage",
                                  [](const MessageBytes&, const BinaryReply& reply) { reply({0}); });
    // The raw handler on test/garbage answers with bytes that are not a valid envelope, and
    // callMethod must turn them into a malformed-reply error.
    const MethodReply garbage = call(link.app(), "test/garbage", "any");
    EXPECT_EQ(garbage.kind, MethodReply::Kind::Error);
    EXPECT_EQ(garbage.code, "malformed-reply");
}

// Calls also run the other way: the app side holds the handler and the host side invokes it, with
// the reply returned through a callback instead of a coroutine.
TEST(MethodChannel, InvokeMethodFromTheHostSide) {
    InProcessMessenger link;
    MethodChannel(link.app(), "test/app").setMethodCallHandler([](const MethodCall& c, auto result) {
        result->success(EncodableValue(c.method + "!"));
    });
    std::vector<MethodReply> replies;
    MethodChannel(link.host(), "test/app").invokeMethod("ping", {}, [&](const MethodReply& r) {
        replies.push_back(r);
    });
    // invokeMethod returns before the reply exists; the vector fills only once the event loop
    // runs.
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].result, EncodableValue("ping!"));
}

// The handler for first sends second and then spins a nested loop; depth and maxDepth record
// whether second was delivered while first was still inside its handler.
TEST(BinaryMessenger, DeliveryIsQueuedAndNeverReentrant) {
    InProcessMessenger link;
    std::vector<std::string> log;
    int depth = 0;
    int maxDepth = 0;
    link.host().setMessageHandler("test/slow", [&](const MessageBytes& message, const BinaryReply& reply) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const std::string text(message.begin(), message.end());
        log.push_back("start " + text);
        if (text == "first") {
            // A handler that spins a nested event loop (as a modal dialog would) and sends more
            // meanwhile must not receive the next message until it returns.
            link.app().send("test/slow", {'s', 'e', 'c', 'o', 'n', 'd'});
            // Turning this nested loop is where a reentrant messenger would deliver second; twenty
            // turns give it ample chance to do so.
            QEventLoop nested;
            for (int i = 0; i < 20; ++i) {
                nested.processEvents();
            }
        }
        log.push_back("end " + text);
        reply(message);
        --depth;
    });

    std::vector<std::string> replies;
    link.app().send("test/slow", {'f', 'i', 'r', 's', 't'},
                    [&](const MessageBytes& r) { replies.emplace_back(r.begin(), r.end()); });
    // Nothing runs inside send itself: the log stays empty until the loop is pumped.
    EXPECT_TRUE(log.empty()) << "send must not deliver synchronously";
    ASSERT_TRUE(pumpUntil([&] { return log.size() == 4; }));
    // Second starts only after first has ended, even though it was sent and the nested loop spun
    // before first returned; a maxDepth of 1 confirms the two handlers never overlapped.
    EXPECT_EQ(log, (std::vector<std::string>{"start first", "end first", "start second", "end second"}));
    EXPECT_EQ(maxDepth, 1);
    // Only the send of first passed a reply callback, so exactly one reply is expected, echoing
    // first.
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0], "first");
}

// A reply called twice delivers only its first answer, and a handler that throws still answers its
// sender, with empty bytes.
TEST(BinaryMessenger, RepliesOnceAndSurvivesThrowingHandlers) {
    InProcessMessenger link;
    link.host().setMessageHandler("test/twice", [](const MessageBytes&, const BinaryReply& reply) {
        reply({1});
        reply({2});
    });
    link.host().setMessageHandler("test/throws", [](const MessageBytes&, const BinaryReply&) {
        throw std::runtime_error("handler fault");
    });
    std::vector<MessageBytes> twice;
    std::optional<MessageBytes> thrown;
    link.app().send("test/twice", {}, [&](const MessageBytes& r) { twice.push_back(r); });
    link.app().send("test/throws", {}, [&](const MessageBytes& r) { thrown = r; });
    ASSERT_TRUE(pumpUntil([&] { return thrown.has_value() && !twice.empty(); }));
    // Extra turns after the wait, so that a second reply from test/twice, if wrongly delivered,
    // would reach the vector before the check.
    pump();
    EXPECT_EQ(twice, (std::vector<MessageBytes>{{1}}));
    EXPECT_TRUE(thrown->empty());
}

// With no messenger installed, appMessenger() still returns one, and it answers this call
// NotImplemented.
TEST(AppMessenger, DefaultsToNotImplementedAndUsesTheInstalledOne) {
    setAppMessenger(nullptr);
    EXPECT_EQ(call(appMessenger(), "any/channel", "m").kind, MethodReply::Kind::NotImplemented);

    InProcessMessenger link;
    MethodChannel(link.host(), "test/plugin").setMethodCallHandler([](const MethodCall&, auto result) {
        result->success(42);
    });
    // The pointer is reset to nullptr before link goes out of scope, so the global is not left
    // pointing at a destroyed messenger after this test.
    setAppMessenger(&link.app());
    const MethodReply reply = call(appMessenger(), "test/plugin", "m");
    setAppMessenger(nullptr);
    EXPECT_EQ(reply.result, EncodableValue(42));
}

namespace {

// Collects what an EventChannelListener delivers: data events in order, error events, and how many
// times the end-of-stream callback ran.
struct StreamRecord {
    std::vector<EncodableValue> events;
    std::vector<MethodError> errors;
    int done = 0;
};

} // namespace

// The listen handler keeps the sink and emits first at once. The test then pushes a map, an error,
// the end and one more event, expecting everything up to the end to arrive and the event after it
// to be dropped.
TEST(EventChannel, ListenEventsErrorsAndEnd) {
    InProcessMessenger link;
    std::shared_ptr<EventSink> sink;
    std::vector<EncodableValue> listenArgs;
    int cancels = 0;
    EventChannel(link.host(), "test/events")
        .setStreamHandler(
            {[&](const EncodableValue& args, std::shared_ptr<EventSink> s) -> std::optional<MethodError> {
                 listenArgs.push_back(args);
                 sink = std::move(s);
                 sink->success("first");
                 return std::nullopt;
             },
             [&](const EncodableValue&) -> std::optional<MethodError> {
                 ++cancels;
                 return std::nullopt;
             }});

    StreamRecord record;
    EventChannelListener listener(link.app(), "test/events");
    listener.listen(
        "args", [&](const EncodableValue& e) { record.events.push_back(e); },
        [&](const MethodError& e) { record.errors.push_back(e); }, [&] { ++record.done; });
    ASSERT_TRUE(pumpUntil([&] { return record.events.size() == 1; }));
    // The argument given to listen reaches the host's listen handler unchanged.
    EXPECT_EQ(listenArgs, std::vector<EncodableValue>{"args"});

    sink->success(EncodableMap{{"n", 2}});
    sink->error("stream-error", "bad thing", 7);
    sink->endOfStream();
    // Sent after endOfStream, so it must not reach the listener; the final event list checks this.
    sink->success("after the end");
    ASSERT_TRUE(pumpUntil([&] { return record.done == 1; }));
    pump();
    EXPECT_EQ(record.events, (std::vector<EncodableValue>{"first", EncodableMap{{"n", 2}}}));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].code, "stream-error");
    EXPECT_EQ(record.errors[0].details, EncodableValue(7));
    // The end of stream closes both sides by itself, without a cancel reaching the host, which is
    // why cancels stays zero.
    EXPECT_FALSE(listener.listening());
    EXPECT_FALSE(sink->active());
    EXPECT_EQ(cancels, 0);
}

// Cancel must stop events at once, including one already sent but not yet delivered, and the
// host's cancel handler must run exactly once.
TEST(EventChannel, CancelStopsDeliveryAndTellsTheHost) {
    InProcessMessenger link;
    std::shared_ptr<EventSink> sink;
    std::vector<EncodableValue> cancelArgs;
    EventChannel(link.host(), "test/events")
        .setStreamHandler(
            {[&](const EncodableValue&, std::shared_ptr<EventSink> s) -> std::optional<MethodError> {
                 sink = std::move(s);
                 return std::nullopt;
             },
             [&](const EncodableValue& args) -> std::optional<MethodError> {
                 cancelArgs.push_back(args);
                 return std::nullopt;
             }});
    StreamRecord record;
    {
        // The listener lives in an inner scope, so its destruction right after cancel is covered
        // as well.
        EventChannelListener listener(link.app(), "test/events");
        listener.listen({}, [&](const EncodableValue& e) { record.events.push_back(e); });
        ASSERT_TRUE(pumpUntil([&] { return sink != nullptr; }));
        sink->success(1);
        ASSERT_TRUE(pumpUntil([&] { return record.events.size() == 1; }));
        sink->success(2); // in flight when the listener cancels: must not arrive
        listener.cancel();
        EXPECT_FALSE(listener.listening());
    }
    // The cancel reaches the host asynchronously; the sink is checked as inactive only after the
    // host has handled it.
    ASSERT_TRUE(pumpUntil([&] { return cancelArgs.size() == 1; }));
    EXPECT_FALSE(sink->active());
    // A success on an inactive sink is ignored: after pumping, only the first event is in the
    // record.
    sink->success(3);
    pump();
    EXPECT_EQ(record.events, std::vector<EncodableValue>{1});
}

// Two ways a stream fails to start: a listen handler that returns a MethodError, whose code
// reaches the listener, and a channel with no stream handler at all, reported as not-implemented.
TEST(EventChannel, RefusedOrMissingStreamReportsAnError) {
    InProcessMessenger link;
    EventChannel(link.host(), "test/refuses")
        .setStreamHandler(
            {[](const EncodableValue&, std::shared_ptr<EventSink>) -> std::optional<MethodError> {
                 return MethodError{"no-permission", "not allowed", {}};
             },
             {}});
    struct Case {
        const char* channel;
        const char* code;
    };
    for (const Case c : {Case{"test/refuses", "no-permission"}, Case{"test/nobody", "not-implemented"}}) {
        std::vector<MethodError> errors;
        EventChannelListener listener(link.app(), c.channel);
        listener.listen({}, {}, [&](const MethodError& e) { errors.push_back(e); });
        ASSERT_TRUE(pumpUntil([&] { return !errors.empty(); })) << c.channel;
        EXPECT_EQ(errors[0].code, c.code);
        // A failed start leaves the listener reporting that it is not listening.
        EXPECT_FALSE(listener.listening());
    }
    // Cancelling a stream that never started is refused by the host, not a crash.
    const MethodReply cancel = call(link.app(), "test/refuses", "cancel");
    EXPECT_EQ(cancel.kind, MethodReply::Kind::Error);
}

// The sink is kept outside the messenger's scope; once the messenger is destroyed the sink must
// report inactive, and success and endOfStream must then have no effect.
TEST(EventChannel, SinkOutlivingTheMessengerGoesQuiet) {
    std::shared_ptr<EventSink> sink;
    {
        InProcessMessenger link;
        EventChannel(link.host(), "test/events")
            .setStreamHandler(
                {[&](const EncodableValue&, std::shared_ptr<EventSink> s) -> std::optional<MethodError> {
                     sink = std::move(s);
                     return std::nullopt;
                 },
                 {}});
        EventChannelListener listener(link.app(), "test/events");
        listener.listen({}, {});
        ASSERT_TRUE(pumpUntil([&] { return sink != nullptr; }));
        EXPECT_TRUE(sink->active());
    }
    EXPECT_FALSE(sink->active());
    sink->success(1); // must not touch the destroyed messenger
    sink->endOfStream();
}

// A handler may shut the messenger down (the engine closing from a plugin call): what is still
// queued is dropped, and no later handler runs against the torn-down side.
TEST(BinaryMessenger, DestroyedFromInsideADeliveryDeliversNothingMore) {
    // The messenger is owned through a unique_ptr so the close handler can destroy it from inside
    // its own delivery; both messages are queued before the loop runs.
    auto link = std::make_unique<InProcessMessenger>();
    std::vector<std::string> ran;
    link->host().setMessageHandler("test/close", [&](const MessageBytes&, const BinaryReply&) {
        ran.push_back("close");
        // Destroys the messenger while it is still delivering; test/after is already queued at
        // this point and must be dropped.
        link.reset();
    });
    link->host().setMessageHandler("test/after",
                                   [&](const MessageBytes&, const BinaryReply&) { ran.push_back("after"); });
    link->app().send("test/close", {});
    link->app().send("test/after", {});
    // link becoming null shows the close handler ran; the extra pump gives a wrongly kept delivery
    // of test/after the chance to run before the check.
    ASSERT_TRUE(pumpUntil([&] { return link == nullptr; }));
    pump();
    EXPECT_EQ(ran, std::vector<std::string>{"close"});
}

// A messenger that goes away leaves no sender waiting: a message its handler still holds is
// answered empty, an answer given but not yet delivered is delivered, a message still queued is
// answered empty without reaching its handler, and one sent afterwards is answered at once.
TEST(BinaryMessenger, DestroyedMessengerAnswersEverySenderStillWaiting) {
    auto link = std::make_unique<InProcessMessenger>();
    BinaryReply held;
    bool queuedHandled = false;
    // The hold handler keeps its reply function instead of calling it, leaving its sender waiting.
    link->host().setMessageHandler("test/hold",
                                   [&](const MessageBytes&, const BinaryReply& reply) { held = reply; });
    link->host().setMessageHandler("test/answer",
                                   [](const MessageBytes&, const BinaryReply& reply) { reply({7}); });
    link->host().setMessageHandler("test/queued",
                                   [&](const MessageBytes&, const BinaryReply&) { queuedHandled = true; });
    std::optional<MessageBytes> heldAnswer;
    std::optional<MessageBytes> givenAnswer;
    std::optional<MessageBytes> queuedAnswer;
    link->app().send("test/hold", {}, [&](const MessageBytes& r) { heldAnswer = r; });
    link->app().send("test/answer", {}, [&](const MessageBytes& r) { givenAnswer = r; });
    // One turn of delivery: both handlers ran, the answer to "test/answer" is queued.
    ASSERT_TRUE(pumpUntil([&] { return held != nullptr; }));
    // Sent after that first turn, so it is still queued and unhandled when the messenger is
    // destroyed.
    link->app().send("test/queued", {}, [&](const MessageBytes& r) { queuedAnswer = r; });
    EXPECT_FALSE(heldAnswer.has_value());

    // All three answers are checked straight after reset with no pumping, so destruction itself
    // must deliver them synchronously.
    link.reset();
    ASSERT_TRUE(heldAnswer.has_value());
    EXPECT_TRUE(heldAnswer->empty());
    ASSERT_TRUE(givenAnswer.has_value());
    EXPECT_EQ(*givenAnswer, MessageBytes{7});
    ASSERT_TRUE(queuedAnswer.has_value());
    EXPECT_TRUE(queuedAnswer->empty());
    EXPECT_FALSE(queuedHandled);
    held({1}); // the handler answering late touches nothing that is gone
    pump();
}

// A call whose messenger goes away while it waits resumes with "not implemented".
TEST(MethodChannel, CallWaitingOnADestroyedMessengerEnds) {
    // The held reply keeps the call suspended inside callMethod until the messenger is destroyed.
    auto link = std::make_unique<InProcessMessenger>();
    BinaryReply held;
    link->host().setMessageHandler("test/hold",
                                   [&](const MessageBytes&, const BinaryReply& reply) { held = reply; });
    std::optional<MethodReply> reply;
    QCoro::Task<> waiting = callInto(link->app(), "test/hold", &reply);
    ASSERT_TRUE(pumpUntil([&] { return held != nullptr; }));
    link.reset();
    // The empty answer given on destruction reaches the coroutine as NotImplemented, the same kind
    // a dropped result produces.
    ASSERT_TRUE(pumpUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->kind, MethodReply::Kind::NotImplemented);
}
