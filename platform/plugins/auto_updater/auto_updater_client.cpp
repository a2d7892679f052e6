/*
 * Keeps one process-wide stream of updater events and sends the plugin's method calls over the
 * application's messenger. addListener starts the stream on its first call: it installs a handler
 * on the event channel and calls "listen". Later calls on the same messenger only append to the
 * shared listener list. Each incoming message is decoded by receiveEvent, and dispatch maps the
 * event's "type" to one listener method. An empty message ends the stream, so the next addListener
 * starts it again. The generation counter keeps a failed start from removing the handler of a
 * newer one.
 */
#include "plugins/auto_updater/auto_updater_client.h"

#include <cstdint>
#include <vector>

namespace solvane::plugins {

void UpdaterListener::onUpdaterError(const std::string&) {}
void UpdaterListener::onUpdaterCheckingForUpdate() {}
void UpdaterListener::onUpdaterUpdateAvailable(const std::string&) {}
void UpdaterListener::onUpdaterUpdateNotAvailable() {}
void UpdaterListener::onUpdaterUpdateDownloaded(const std::string&) {}
void UpdaterListener::onUpdaterBeforeQuitForUpdate(const std::string&) {}

namespace {

// One event stream per process, shared by every listener.
struct EventStream {
    engine::BinaryMessenger* messenger = nullptr; // where the stream runs, null when it does not
    uint64_t generation = 0; // bumps on every start, so a stale failure leaves a newer start alone
    // An ended stream keeps its listeners, and the next start appends to them, so earlier
    // listeners also hear the restarted stream; only resetForTests clears the list.
    std::vector<std::shared_ptr<UpdaterListener>> listeners;
};

// A function-local static, built on first use and shared by every caller in the process.
EventStream& stream() {
    static EventStream s;
    return s;
}

// Gives an empty string both when the key is missing and when its value is not text. For example,
// {"type": 3} yields "", which matches no event type in dispatch.
std::string textField(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(engine::EncodableValue(key));
    if (it == map.end()) {
        return {};
    }
    const auto* text = it->second.getIf<std::string>();
    return text ? *text : std::string();
}

// Events that are not maps, and events of unknown types, are dropped without any error. Listeners
// are called in the order they were added.
void dispatch(const engine::EncodableValue& event) {
    const auto* map = event.getIf<engine::EncodableMap>();
    if (!map) {
        return;
    }
    const std::string type = textField(*map, "type");
    // A listener may end the process or add listeners; it works on a copy.
    const auto listeners = stream().listeners;
    for (const auto& listener : listeners) {
        if (type == "error") {
            listener->onUpdaterError(textField(*map, "message"));
        } else if (type == "checking") {
            listener->onUpdaterCheckingForUpdate();
        } else if (type == "update-available") {
            listener->onUpdaterUpdateAvailable(textField(*map, "version"));
        } else if (type == "no-update") {
            listener->onUpdaterUpdateNotAvailable();
        } else if (type == "update-downloaded") {
            listener->onUpdaterUpdateDownloaded(textField(*map, "version"));
        } else if (type == "before-quit-for-update") {
            listener->onUpdaterBeforeQuitForUpdate(textField(*map, "version"));
        }
    }
}

// An empty message ends the stream. An undecodable message reaches every listener as an error. An
// error envelope is forwarded as an error, and a success envelope's result is dispatched.
void receiveEvent(const engine::MessageBytes& message) {
    if (message.empty()) {
        // The plugin ended the stream; the next listener starts it again.
        stream().messenger = nullptr;
        return;
    }
    engine::MethodReply event;
    try {
        event = engine::StandardMethodCodec::decodeEnvelope(message);
    } catch (const engine::CodecError& e) {
        // Iterates over a copy of the list, as dispatch does, so a listener that adds listeners
        // does not disturb the loop.
        for (const auto& listener : std::vector(stream().listeners)) {
            listener->onUpdaterError(std::string("unreadable updater event: ") + e.what());
        }
        return;
    }
    if (event.kind == engine::MethodReply::Kind::Success) {
        dispatch(event.result);
    } else {
        for (const auto& listener : std::vector(stream().listeners)) {
            // An error envelope without message text reports its code instead.
            listener->onUpdaterError(event.message.empty() ? event.code : event.message);
        }
    }
}

// Builds the one-entry argument map each call sends; for example, arguments("interval", 60) gives
// {"interval": 60}.
engine::EncodableValue arguments(const char* key, engine::EncodableValue value) {
    return engine::EncodableMap{{engine::EncodableValue(key), std::move(value)}};
}

} // namespace

QCoro::Task<engine::MethodReply> AutoUpdaterClient::invoke(std::string method,
                                                           engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kAutoUpdaterChannel, std::move(method),
                              std::move(arguments));
}

QCoro::Task<engine::MethodReply> AutoUpdaterClient::addListener(std::shared_ptr<UpdaterListener> listener) {
    engine::BinaryMessenger& messenger = engine::appMessenger();
    EventStream& s = stream();
    // The stream already runs on this messenger, so the listener joins without a second "listen".
    // A different messenger, or none, starts the stream afresh.
    if (s.messenger == &messenger) {
        s.listeners.push_back(std::move(listener));
        co_return engine::MethodReply::success();
    }
    // The generation is taken before awaiting. If a later start or resetForTests bumps it while
    // "listen" is pending, this start's failure leaves their handler in place.
    const uint64_t generation = ++s.generation;
    messenger.setMessageHandler(kAutoUpdaterEventChannel,
                                [](const engine::MessageBytes& message, const engine::BinaryReply& reply) {
                                    // Each message is answered at once with an empty reply and
                                    // only then handled.
                                    reply({});
                                    receiveEvent(message);
                                });
    engine::MethodReply reply = co_await engine::callMethod(messenger, kAutoUpdaterEventChannel, "listen");
    // On failure the listener is dropped and the recorded messenger stays as it was.
    if (!reply.ok()) {
        if (s.generation == generation) {
            messenger.setMessageHandler(kAutoUpdaterEventChannel, {});
        }
        co_return reply;
    }
    // The messenger is recorded only after a successful "listen", so a failed start is retried by
    // the next addListener.
    s.messenger = &messenger;
    s.listeners.push_back(std::move(listener));
    co_return reply;
}

QCoro::Task<engine::MethodReply> AutoUpdaterClient::setFeedURL(const std::string& url) {
    return invoke("setFeedURL", arguments("url", url));
}

QCoro::Task<engine::MethodReply> AutoUpdaterClient::setScheduledCheckInterval(int seconds) {
    return invoke("setScheduledCheckInterval", arguments("interval", seconds));
}

QCoro::Task<engine::MethodReply> AutoUpdaterClient::checkForUpdates(bool inBackground) {
    return invoke("checkForUpdates", arguments("inBackground", inBackground));
}

void AutoUpdaterClient::resetForTests() {
    // The messenger may be gone already; its handler holds nothing of ours.
    EventStream& s = stream();
    s.messenger = nullptr;
    // The bump makes a "listen" still pending from before the reset keep its hands off the handler
    // if it fails.
    ++s.generation;
    s.listeners.clear();
}

} // namespace solvane::plugins
