/*
 * Implements method calls over the binary messenger with the standard method codec. On the
 * receiving side, each incoming message is wrapped in a MethodResult whose shared State sends at
 * most one reply, and the decoded call goes with it to the user's handler. On the sending side,
 * the call is encoded and the reply decoded for a callback or, through callMethod, for a coroutine
 * that ReplyAwaiter resumes from the Qt event loop.
 */
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <optional>

namespace solvane::engine {

// Shared between a MethodResult and the message handler that created it, so the handler can still
// answer after the result was moved away.
struct MethodResult::State {
    BinaryReply reply;
    bool answered = false;

    void send(MessageBytes bytes) {
        if (answered) {
            return;
        }
        answered = true;
        reply(bytes);
        reply = nullptr; // drops the messenger's reply handle now that it has its answer
    }
};

MethodResult::MethodResult(BinaryReply reply)
    : state_(std::make_shared<State>()) {
    state_->reply = std::move(reply);
}

void MethodResult::success(const EncodableValue& result) {
    state_->send(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const std::string& code, const std::string& message, const EncodableValue& details) {
    state_->send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    // An empty reply is the codec's encoding of "not implemented".
    state_->send({});
}

bool MethodResult::answered() const {
    return state_->answered;
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger)
    , name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        messenger_.setMessageHandler(name_, {});
        return;
    }
    messenger_.setMessageHandler(
        name_, [handler = std::move(handler)](const MessageBytes& message, const BinaryReply& reply) {
            auto result = std::make_unique<MethodResult>(reply);
            // A copy of the state is kept because result is moved into the handler. If the handler
            // throws, the error reply goes through this copy and does nothing if the handler had
            // already answered.
            auto state = result->state_;
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const CodecError& e) {
                result->error("malformed-message", e.what());
                return;
            }
            try {
                handler(call, std::move(result));
            } catch (const std::exception& e) {
                state->send(StandardMethodCodec::encodeErrorEnvelope("handler-failed", e.what(), {}));
            } catch (...) {
                state->send(StandardMethodCodec::encodeErrorEnvelope("handler-failed", "unknown error", {}));
            }
        });
}

namespace {

// Turns an undecodable reply into an ordinary error reply, so reply callbacks never see a
// CodecError.
MethodReply decodeReply(const MessageBytes& bytes) {
    try {
        return StandardMethodCodec::decodeEnvelope(bytes);
    } catch (const CodecError& e) {
        return MethodReply::error("malformed-reply", e.what());
    }
}

} // namespace

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 MethodReplyHandler onReply) {
    BinaryReply reply;
    if (onReply) {
        // Without onReply, the reply stays empty and the messenger gets no reply callback.
        reply = [onReply = std::move(onReply)](const MessageBytes& bytes) { onReply(decodeReply(bytes)); };
    }
    messenger_.send(name_, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(reply));
}

namespace {

struct ReplyAwaiter {
    struct Shared {
        std::optional<MethodReply> reply;
        std::coroutine_handle<> waiting;
    };

    BinaryMessenger& messenger;
    std::string channel;
    MessageBytes message;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    // Always goes on to await_suspend, which decides whether a wait is really needed.
    bool await_ready() const noexcept { return false; }

    // Returning false resumes the caller at once with the stored reply; returning true leaves it
    // suspended until the queued resume. The callback keeps its own reference to Shared, so both
    // sides see the same reply.
    bool await_suspend(std::coroutine_handle<> handle) {
        messenger.send(channel, std::move(message), [shared = shared](const MessageBytes& bytes) {
            shared->reply = decodeReply(bytes);
            if (!shared->waiting) {
                return; // answered before the caller suspended
            }
            // Resume from a fresh turn of the event loop, so the caller's code never runs inside
            // the messenger's delivery.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiting = shared->waiting] { waiting.resume(); },
                Qt::QueuedConnection);
        });
        // waiting is set only after this check, so a reply stored during send is taken here
        // without suspending.
        if (shared->reply) { // a messenger that answered synchronously
            return false;
        }
        shared->waiting = handle;
        return true;
    }

    // Both paths have stored the reply before this runs.
    MethodReply await_resume() { return std::move(*shared->reply); }
};

} // namespace

QCoro::Task<MethodReply> callMethod(BinaryMessenger& messenger, std::string channel, std::string method,
                                    EncodableValue arguments) {
    // Built before the co_await: g++ 12 mishandles temporaries inside a co_await expression.
    MethodCall call{std::move(method), std::move(arguments)};
    ReplyAwaiter awaiter{messenger, std::move(channel), StandardMethodCodec::encodeMethodCall(call)};
    MethodReply reply = co_await awaiter;
    co_return reply;
}

} // namespace solvane::engine
