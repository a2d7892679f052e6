#pragma once
// Event channels: a stream of events from the host side to the application, started and stopped
// by the application.
//
// Protocol on the channel (standard method codec): the application calls "listen" (arguments)
// and "cancel" (arguments); the host answers each with success or an error. Events travel from
// host to application as reply envelopes: a success envelope per event, an error envelope per
// error event, and an empty message for the end of the stream.

#include "engine/binary_messenger.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace solvane::engine {

// Host side: where a stream handler sends its events. Inactive once the stream was cancelled or
// ended; events sent then are dropped.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void success(const EncodableValue& event = {}) = 0;
    virtual void error(const std::string& code, const std::string& message = {},
                       const EncodableValue& details = {}) = 0;
    virtual void endOfStream() = 0;
    virtual bool active() const = 0;
};

struct StreamHandler {
    // Starts the stream; an error refuses it. A second "listen" cancels the running stream first.
    std::function<std::optional<MethodError>(const EncodableValue& arguments,
                                             std::shared_ptr<EventSink> sink)>
        onListen;
    // Stops the stream; may be empty.
    std::function<std::optional<MethodError>(const EncodableValue& arguments)> onCancel;
};

// Host side handle naming one event channel; it may be a temporary.
class EventChannel {
public:
    EventChannel(BinaryMessenger& messenger, std::string name);
    // Installs the handler (a handler without onListen removes it).
    void setStreamHandler(StreamHandler handler);

private:
    BinaryMessenger& messenger_;
    std::string name_;
};

// Application side: listens to one event channel. Destroying it cancels the stream.
class EventChannelListener {
public:
    using OnEvent = std::function<void(const EncodableValue& event)>;
    using OnError = std::function<void(const MethodError& error)>;
    using OnDone = std::function<void()>;

    EventChannelListener(BinaryMessenger& messenger, std::string name);
    ~EventChannelListener();
    EventChannelListener(const EventChannelListener&) = delete;
    EventChannelListener& operator=(const EventChannelListener&) = delete;

    // Starts listening (cancelling an earlier stream of this listener). A refused "listen" arrives
    // at onError; a channel without a stream handler arrives at onError as "not-implemented".
    // onDone runs once when the host ends the stream.
    void listen(const EncodableValue& arguments, OnEvent onEvent, OnError onError = {}, OnDone onDone = {});
    // Stops listening: no callback runs after this, and the host is told to cancel.
    void cancel();
    bool listening() const;

private:
    struct State;
    BinaryMessenger& messenger_;
    std::string name_;
    std::shared_ptr<State> state_;
};

} // namespace solvane::engine
