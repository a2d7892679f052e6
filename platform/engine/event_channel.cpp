/*
 * Carries event streams over a method channel in both directions. On the host side, EventChannel
 * installs a method-call handler that answers "listen" and "cancel". It keeps one StreamState per
 * installed handler, holding the user's StreamHandler and the ChannelSink of the running stream.
 * The sink encodes events as reply envelopes and sends them on the same channel name, with an
 * empty message marking the end. On the application side, EventChannelListener registers a raw
 * message handler for those envelopes and then invokes "listen", tagging each listen with a
 * generation number so callbacks of an earlier stream or a destroyed listener do nothing.
 */
#include "engine/event_channel.h"

#include "engine/method_channel.h"

namespace solvane::engine {

namespace {

// Sends are no-ops once inactive. endOfStream deactivates before sending its empty message, which
// the listener reads as the end of the stream, so it goes out at most once.
class ChannelSink : public EventSink {
public:
    ChannelSink(BinaryMessenger& messenger, std::string channel)
        : messenger_(messenger)
        , channel_(std::move(channel)) {}

    void success(const EncodableValue& event) override {
        if (active_) {
            messenger_.send(channel_, StandardMethodCodec::encodeSuccessEnvelope(event));
        }
    }
    void error(const std::string& code, const std::string& message, const EncodableValue& details) override {
        if (active_) {
            messenger_.send(channel_, StandardMethodCodec::encodeErrorEnvelope(code, message, details));
        }
    }
    void endOfStream() override {
        if (active_) {
            active_ = false;
            messenger_.send(channel_, {});
        }
    }
    bool active() const override { return active_; }
    // Unlike endOfStream this sends nothing; it is used when the stream is stopped, refused or its
    // state destroyed.
    void deactivate() { active_ = false; }

private:
    // The sink may outlive the channel handle but never the messenger; plugins drop their sinks
    // when the engine shuts down.
    BinaryMessenger& messenger_;
    std::string channel_;
    bool active_ = true;
};

struct StreamState {
    StreamHandler handler;
    std::shared_ptr<ChannelSink> sink;

    // The handler, and with it this state, goes when the messenger goes; a sink a plugin still
    // holds then must not reach the messenger.
    ~StreamState() {
        if (sink) {
            sink->deactivate();
        }
    }

    // Precondition: sink is set, and both callers check that first. The sink is detached and
    // deactivated before onCancel runs, so events sent while cancelling are dropped. Returns
    // onCancel's error, or none when onCancel is empty.
    std::optional<MethodError> stop(const EncodableValue& arguments) {
        auto running = std::exchange(sink, nullptr);
        running->deactivate();
        return handler.onCancel ? handler.onCancel(arguments) : std::nullopt;
    }
};

} // namespace

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger)
    , name_(std::move(name)) {}

void EventChannel::setStreamHandler(StreamHandler handler) {
    MethodChannel channel(messenger_, name_);
    if (!handler.onListen) {
        channel.setMethodCallHandler({});
        return;
    }
    // The installed lambda owns the state through this pointer, so it lives until the handler is
    // replaced or removed.
    auto state = std::make_shared<StreamState>();
    state->handler = std::move(handler);
    // The name is copied because this EventChannel may be a temporary; only the messenger is held
    // by reference.
    channel.setMethodCallHandler([state, &messenger = messenger_, name = name_](
                                     const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "listen") {
            // A second listen stops the running stream with empty arguments, and any error from
            // onCancel is ignored here.
            if (state->sink) {
                state->stop({});
            }
            auto sink = std::make_shared<ChannelSink>(messenger, name);
            // Stored before onListen runs, so the stream already counts as running while the
            // handler starts it.
            state->sink = sink;
            if (auto refused = state->handler.onListen(call.arguments, sink)) {
                sink->deactivate();
                // Cleared only if the state still holds this sink, so a different sink stored
                // during onListen is left in place.
                if (state->sink == sink) {
                    state->sink = nullptr;
                }
                result->error(refused->code, refused->message, refused->details);
                return;
            }
            result->success();
        } else if (call.method == "cancel") {
            // Cancelling with no running stream is an error, for example a second cancel or one
            // after a refused listen.
            if (!state->sink) {
                result->error("error", "No active stream to cancel");
                return;
            }
            if (auto failed = state->stop(call.arguments)) {
                result->error(failed->code, failed->message, failed->details);
                return;
            }
            result->success();
        } else {
            result->notImplemented();
        }
    });
}

// Shared with the listener's callbacks through weak pointers, so a callback that fires after the
// listener is gone finds no state and returns.
struct EventChannelListener::State {
    uint64_t generation = 0; // bumps on every listen and cancel, so stale callbacks stay silent
    bool listening = false;
};

EventChannelListener::EventChannelListener(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger)
    , name_(std::move(name))
    , state_(std::make_shared<State>()) {}

EventChannelListener::~EventChannelListener() {
    cancel();
}

bool EventChannelListener::listening() const {
    return state_->listening;
}

void EventChannelListener::listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError,
                                  OnDone onDone) {
    cancel();
    // Example: the first listen takes generation 1 and a cancel moves it to 2, so messages and a
    // listen reply still arriving for stream 1 fail the generation check.
    const uint64_t generation = ++state_->generation;
    state_->listening = true;
    auto report = [onError](const MethodError& error) {
        if (onError) {
            onError(error);
        }
    };
    std::weak_ptr<State> weak = state_;
    // Installed before "listen" is sent, so events the host sends from inside onListen already
    // find a handler.
    messenger_.setMessageHandler(name_,
                                 [weak, generation, onEvent, report, onDone, &messenger = messenger_,
                                  name = name_](const MessageBytes& message, const BinaryReply& reply) {
                                     // Every message is acknowledged with an empty reply, even a
                                     // stale one, before any check.
                                     reply({});
                                     auto state = weak.lock();
                                     if (!state || state->generation != generation) {
                                         return;
                                     }
                                     // An empty message ends the stream: the listener stops
                                     // without sending "cancel", and a later cancel() returns
                                     // early because listening is false.
                                     if (message.empty()) {
                                         state->listening = false;
                                         ++state->generation;
                                         messenger.setMessageHandler(name, {});
                                         if (onDone) {
                                             onDone();
                                         }
                                         return;
                                     }
                                     MethodReply event;
                                     try {
                                         event = StandardMethodCodec::decodeEnvelope(message);
                                     } catch (const CodecError& e) {
                                         report({"malformed-event", e.what(), {}});
                                         return;
                                     }
                                     if (event.kind == MethodReply::Kind::Success) {
                                         if (onEvent) {
                                             onEvent(event.result);
                                         }
                                     } else {
                                         report({event.code, event.message, event.details});
                                     }
                                 });
    MethodChannel(messenger_, name_)
        .invokeMethod(
            "listen", arguments,
            [weak, generation, report, &messenger = messenger_, name = name_](const MethodReply& reply) {
                auto state = weak.lock();
                // A successful reply needs nothing more, since events arrive through the message
                // handler.
                if (!state || state->generation != generation || reply.ok()) {
                    return;
                }
                // A refused stream is over: nothing more arrives, and no "cancel" is owed.
                state->listening = false;
                ++state->generation;
                messenger.setMessageHandler(name, {});
                if (reply.kind == MethodReply::Kind::NotImplemented) {
                    report({"not-implemented", "no stream handler on " + name, {}});
                } else {
                    report({reply.code, reply.message, reply.details});
                }
            });
}

// Removing the handler and bumping the generation first means no callback of the current stream
// runs afterwards, whatever the host does with the "cancel", which is sent without a reply
// handler.
void EventChannelListener::cancel() {
    if (!state_->listening) {
        return;
    }
    state_->listening = false;
    ++state_->generation;
    messenger_.setMessageHandler(name_, {});
    MethodChannel(messenger_, name_).invokeMethod("cancel");
}

} // namespace solvane::engine
