#pragma once
// Method channels: named calls with one argument value and a reply of success, error or
// "not implemented", over a BinaryMessenger with the standard method codec.

#include "engine/binary_messenger.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <string>

namespace solvane::engine {

// The answer handle given to a method-call handler. The first answer counts; later ones are
// ignored. Dropping it unanswered answers "not implemented".
class MethodResult {
public:
    explicit MethodResult(BinaryReply reply);
    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::string& message = {}, const EncodableValue& details = {});
    void notImplemented();
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    friend class MethodChannel;
};

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodReplyHandler = std::function<void(const MethodReply& reply)>;

// A light handle naming one channel on one messenger; it may be a temporary. The installed handler
// lives in the messenger until it is replaced or removed.
class MethodChannel {
public:
    MethodChannel(BinaryMessenger& messenger, std::string name);

    const std::string& name() const { return name_; }

    // A message that is not a method call gets the error "malformed-message"; a handler that
    // throws before answering gets the error "handler-failed" with the exception's text.
    // An empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler);

    // Calls `method` on the other side; `onReply` (may be empty) runs later with the outcome.
    // An unreadable reply arrives as the error "malformed-reply".
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      MethodReplyHandler onReply = {});

private:
    BinaryMessenger& messenger_;
    std::string name_;
};

// For application code: calls `method` on `channel` and resumes with the outcome. The coroutine
// resumes from the event loop, outside the messenger's delivery.
QCoro::Task<MethodReply> callMethod(BinaryMessenger& messenger, std::string channel, std::string method,
                                    EncodableValue arguments = {});

} // namespace solvane::engine
