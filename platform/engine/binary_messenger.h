#pragma once
// Named message channels between the application code and the native plugins.
//
// Everything runs on the UI thread (the Qt main thread). A message, and every reply, is delivered
// later by a queued call from the event loop, never inside the call that sent it and never while
// another message of the same messenger is being delivered (a handler that spins a nested event
// loop does not receive the next message until it returns).

#include "engine/standard_codec.h"

#include <functional>
#include <memory>
#include <string>

namespace solvane::engine {

// Receives the answer to one message; an empty answer means nobody handled it ("not implemented").
using BinaryReply = std::function<void(const MessageBytes& reply)>;
// Handles one incoming message. `reply` may be called once, now or later; a reply that is dropped
// without being called answers empty, so the sender is never left waiting.
using BinaryMessageHandler = std::function<void(const MessageBytes& message, const BinaryReply& reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends `message` to the handler of `channel` on the other side. `reply` (may be empty) runs
    // later with the answer; a channel without a handler answers empty.
    virtual void send(const std::string& channel, MessageBytes message, BinaryReply reply = {}) = 0;
    // Installs the handler for messages arriving on `channel` from the other side; an empty
    // handler removes it.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// Two connected endpoints in one process: what the host side sends arrives at the application
// side's handlers and the other way round. The engine owns one; tests create their own.
// Needs a QCoreApplication. When it is destroyed, messages still queued are not delivered, and
// every sender still waiting for an answer gets it at once: the handler's answer if one was
// given, else an empty one. A message sent after that is answered empty inside the send.
class InProcessMessenger {
public:
    InProcessMessenger();
    ~InProcessMessenger();
    InProcessMessenger(const InProcessMessenger&) = delete;
    InProcessMessenger& operator=(const InProcessMessenger&) = delete;

    BinaryMessenger& host();
    BinaryMessenger& app();

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::unique_ptr<BinaryMessenger> host_;
    std::unique_ptr<BinaryMessenger> app_;
};

// The messenger application code uses to reach the plugins. The engine installs its own before the
// application's entry point runs and removes it at shut-down; tests install theirs. With none
// installed, every message answers empty ("not implemented").
BinaryMessenger& appMessenger();
// Installs `messenger` (not owned; nullptr removes it).
void setAppMessenger(BinaryMessenger* messenger);

} // namespace solvane::engine
