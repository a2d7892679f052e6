#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

namespace solvane::engine {

namespace {

void logFailure(const std::string& what, const std::string& channel, const char* error) {
    qWarning().noquote() << QString::fromStdString(what) << QString::fromStdString(channel) << ":" << error;
}

// Runs `fn`, logging instead of letting an exception reach the event loop.
template <typename F> void runGuarded(const std::string& what, const std::string& channel, F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        logFailure(what, channel, e.what());
    } catch (...) {
        logFailure(what, channel, "unknown error");
    }
}

} // namespace

struct InProcessMessenger::Core : std::enable_shared_from_this<InProcessMessenger::Core> {
    enum Side { Host = 0, App = 1 };

    std::mutex mutex; // guards queue and scheduled; a send may come from a worker thread
    std::deque<std::function<void()>> queue;
    bool scheduled = false;
    bool delivering = false;
    std::map<std::string, BinaryMessageHandler> handlers[2];

    bool closed = false; // the messenger is gone: nothing more is delivered

    // Every sent message whose sender waits for an answer, by number, until the answer has been
    // handed to the sender; `answer` holds one given but not yet delivered.
    struct Outstanding {
        BinaryReply callback;
        std::optional<MessageBytes> answer;
    };
    std::map<std::uint64_t, Outstanding> outstanding;
    std::uint64_t lastId = 0;

    void post(std::function<void()> task) {
        std::lock_guard lock(mutex);
        if (closed) {
            return;
        }
        queue.push_back(std::move(task));
        scheduleLocked();
    }

    // Called when the messenger is destroyed, possibly from inside one of its own deliveries:
    // what is still queued is dropped and the handlers (with the state they hold) go now.
    // Every sender still waiting gets its answer now (an empty one, "not implemented", where the
    // handler gave none): a sender left waiting would be a coroutine suspended for ever.
    void close() {
        std::deque<std::function<void()>> dropped;
        std::map<std::uint64_t, Outstanding> waiting;
        {
            std::lock_guard lock(mutex);
            closed = true;
            dropped.swap(queue);
            waiting.swap(outstanding);
        }
        dropped.clear();
        // Not a structured binding: clang 14 (the fuzz preset) cannot capture one in a lambda.
        for (auto& item : waiting) {
            Outstanding& entry = item.second;
            runGuarded("reply handler failed on", "closing messenger",
                       [&] { entry.callback(entry.answer.value_or(MessageBytes())); });
        }
        waiting.clear();
        for (auto& side : handlers) {
            auto gone = std::move(side);
            side.clear();
        }
    }

    // Keeps `reply` until the answer to message `id` is delivered; 0 when there is nobody to answer.
    std::uint64_t expectAnswer(BinaryReply reply) {
        if (!reply) {
            return 0;
        }
        std::lock_guard lock(mutex);
        outstanding.emplace(++lastId, Outstanding{std::move(reply), std::nullopt});
        return lastId;
    }

    // Hands the answer to message `id` to its sender from the event loop.
    void answer(std::uint64_t id, const std::string& channel, MessageBytes bytes) {
        {
            std::lock_guard lock(mutex);
            auto it = outstanding.find(id);
            if (closed || it == outstanding.end()) {
                return; // closing answered it already
            }
            it->second.answer = std::move(bytes);
        }
        post([weak = weak_from_this(), id, channel] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            Outstanding entry;
            {
                std::lock_guard lock(self->mutex);
                auto it = self->outstanding.find(id);
                if (it == self->outstanding.end()) {
                    return;
                }
                entry = std::move(it->second);
                self->outstanding.erase(it);
            }
            runGuarded("reply handler failed on", channel, [&] { entry.callback(*entry.answer); });
        });
    }

    void scheduleLocked() {
        if (scheduled) {
            return;
        }
        auto* app = QCoreApplication::instance();
        if (app == nullptr) {
            qWarning("message channels need a running application object; message dropped");
            return;
        }
        scheduled = true;
        QMetaObject::invokeMethod(
            app,
            [weak = weak_from_this()] {
                if (auto self = weak.lock()) {
                    self->drain();
                }
            },
            Qt::QueuedConnection);
    }

    // Delivers the tasks that were queued when this call started; tasks they queue wait for the
    // next turn of the event loop, so two chatty channels cannot starve it.
    void drain() {
        size_t count = 0;
        {
            std::lock_guard lock(mutex);
            scheduled = false;
            if (delivering) {
                return; // a nested event loop inside a handler; the outer drain reschedules
            }
            delivering = true;
            count = queue.size();
        }
        auto keepAlive = shared_from_this();
        for (size_t i = 0; i < count; ++i) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (closed || queue.empty()) {
                    break;
                }
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
        std::lock_guard lock(mutex);
        delivering = false;
        if (!queue.empty()) {
            scheduleLocked();
        }
    }

    void send(Side from, const std::string& channel, MessageBytes message, BinaryReply reply);
};

namespace {

// The reply handed to a handler: answers at most once, and answers empty when dropped unanswered.
struct PendingReply {
    std::weak_ptr<InProcessMessenger::Core> core;
    std::string channel;
    std::uint64_t id = 0; // 0: the sender waits for no answer
    bool answered = false;

    void answer(MessageBytes bytes) {
        if (answered) {
            qWarning().noquote() << "second reply on" << QString::fromStdString(channel) << "ignored";
            return;
        }
        answered = true;
        auto target = core.lock();
        if (!target || id == 0) {
            return;
        }
        target->answer(id, channel, std::move(bytes));
    }

    ~PendingReply() {
        if (!answered) {
            answer({});
        }
    }
};

} // namespace

void InProcessMessenger::Core::send(Side from, const std::string& channel, MessageBytes message,
                                    BinaryReply reply) {
    const Side to = from == Host ? App : Host;
    {
        std::lock_guard lock(mutex);
        if (closed) {
            if (reply) {
                runGuarded("reply handler failed on", channel, [&] { reply({}); });
            }
            return;
        }
    }
    const std::uint64_t id = expectAnswer(std::move(reply));
    post([weak = weak_from_this(), to, channel, message = std::move(message), id]() mutable {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto pending = std::make_shared<PendingReply>();
        pending->core = self;
        pending->channel = channel;
        pending->id = id;
        auto it = self->handlers[to].find(channel);
        if (it == self->handlers[to].end()) {
            return; // `pending` answers empty when it goes out of scope
        }
        // A copy, so a handler may replace or remove itself while it runs.
        BinaryMessageHandler handler = it->second;
        BinaryReply replyFn = [pending](const MessageBytes& bytes) { pending->answer(bytes); };
        pending.reset();
        runGuarded("message handler failed on", channel, [&] { handler(message, replyFn); });
    });
}

namespace {

class Endpoint : public BinaryMessenger {
public:
    Endpoint(std::shared_ptr<InProcessMessenger::Core> core, InProcessMessenger::Core::Side side)
        : core_(std::move(core))
        , side_(side) {}

    void send(const std::string& channel, MessageBytes message, BinaryReply reply) override {
        core_->send(side_, channel, std::move(message), std::move(reply));
    }
    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        if (handler) {
            core_->handlers[side_][channel] = std::move(handler);
        } else {
            core_->handlers[side_].erase(channel);
        }
    }

private:
    std::shared_ptr<InProcessMessenger::Core> core_;
    InProcessMessenger::Core::Side side_;
};

// Stands in when no messenger is installed: every message answers "not implemented".
class DetachedMessenger : public BinaryMessenger {
public:
    void send(const std::string& channel, MessageBytes, BinaryReply reply) override {
        link_.app().send(channel, {}, std::move(reply));
    }
    void setMessageHandler(const std::string&, BinaryMessageHandler) override {}

private:
    InProcessMessenger link_;
};

BinaryMessenger* installedMessenger = nullptr;

} // namespace

InProcessMessenger::InProcessMessenger()
    : core_(std::make_shared<Core>())
    , host_(std::make_unique<Endpoint>(core_, Core::Host))
    , app_(std::make_unique<Endpoint>(core_, Core::App)) {}

InProcessMessenger::~InProcessMessenger() {
    core_->close();
}

BinaryMessenger& InProcessMessenger::host() {
    return *host_;
}
BinaryMessenger& InProcessMessenger::app() {
    return *app_;
}

BinaryMessenger& appMessenger() {
    if (installedMessenger != nullptr) {
        return *installedMessenger;
    }
    static DetachedMessenger detached;
    return detached;
}

void setAppMessenger(BinaryMessenger* messenger) {
    installedMessenger = messenger;
}

} // namespace solvane::engine
