/*
 * Connects the plugin's two channels to one shared Updater. Method calls go to handle, which
 * validates the arguments, forwards them to the updater and answers success once they are
 * forwarded. On the event channel, "listen" gives the updater a sender that passes each event map
 * to the sink, and "cancel" clears that sender.
 */
#include "plugins/auto_updater/auto_updater_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "plugins/auto_updater/auto_updater_client.h"
#include "plugins/auto_updater/updater.h"

namespace solvane::plugins {

namespace {

// Returns null both when the arguments are not a map and when the key is absent; callers treat
// both as a missing argument.
const engine::EncodableValue* argument(const engine::MethodCall& call, const char* key) {
    const auto* map = call.arguments.getIf<engine::EncodableMap>();
    if (!map) {
        return nullptr;
    }
    const auto it = map->find(engine::EncodableValue(key));
    return it == map->end() ? nullptr : &it->second;
}

void handle(updater::Updater& updater, const engine::MethodCall& call, engine::MethodResult& result) {
    if (call.method == "setFeedURL") {
        // A "url" that is missing or not text becomes an invalid QUrl and so ends in the argument
        // error below.
        const auto* text = argument(call, "url") ? argument(call, "url")->getIf<std::string>() : nullptr;
        // StrictMode makes QUrl reject an address with invalid characters instead of correcting
        // it.
        const QUrl url = text ? QUrl(QString::fromStdString(*text), QUrl::StrictMode) : QUrl();
        const QString scheme = url.scheme().toLower();
        // The scheme is lower-cased first, so an upper-case "HTTPS" passes. A file address fails
        // for its empty host as well as its scheme.
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            result.error("argument-error", "setFeedURL needs an http or https address in \"url\"");
            return;
        }
        updater.setFeedUrl(url);
        result.success();
    } else if (call.method == "setScheduledCheckInterval") {
        const auto* value = argument(call, "interval");
        // The limit comes from the timer's int milliseconds: 2147483 s is 2147483000 ms, below
        // 2147483647, while 2147484 s would overflow.
        if (!value || !value->isInteger() || value->longValue() < 1 ||
            value->longValue() > updater::kMaxCheckIntervalSeconds) {
            result.error("argument-error",
                         "setScheduledCheckInterval needs \"interval\" in seconds, from 1 to " +
                             std::to_string(updater::kMaxCheckIntervalSeconds));
            return;
        }
        updater.setScheduledCheckInterval(std::chrono::seconds(value->longValue()));
        result.success();
    } else if (call.method == "checkForUpdates") {
        const auto* value = argument(call, "inBackground");
        // A missing "inBackground" is allowed and means a foreground check, since the call below
        // then passes false.
        if (value && !value->is<bool>()) {
            result.error("argument-error", "\"inBackground\" must be true or false");
            return;
        }
        // The flag is checked first, so a malformed flag reports "argument-error" even when no
        // feed is set.
        if (!updater.hasFeedUrl()) {
            result.error("no-feed-url", "set the feed address before checking");
            return;
        }
        // Success is answered even when the updater ignores the request because a check, offer or
        // download is under way.
        updater.checkForUpdates(value && value->as<bool>());
        result.success();
    } else {
        result.notImplemented();
    }
}

} // namespace

void RegisterAutoUpdaterPlugin(engine::PluginRegistrar* registrar) {
    RegisterAutoUpdaterPluginWith(registrar, updater::defaultUpdaterDependencies());
}

void RegisterAutoUpdaterPluginWith(engine::PluginRegistrar* registrar,
                                   updater::UpdaterDependencies dependencies) {
    // The handlers share the updater; it goes when the messenger drops them at shut-down.
    auto updater = std::make_shared<updater::Updater>(std::move(dependencies));
    // Each handler holds its own shared_ptr to the updater, so the updater lives as long as any
    // handler does.
    engine::MethodChannel(registrar->messenger(), kAutoUpdaterChannel)
        .setMethodCallHandler(
            [updater](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                handle(*updater, call, *result);
            });
    engine::EventChannel(registrar->messenger(), kAutoUpdaterEventChannel)
        .setStreamHandler(
            {[updater](const engine::EncodableValue&,
                       std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
                 // Each "listen" replaces the previous sender, so only the latest sink receives
                 // events.
                 updater->setEventSender([sink](const engine::EncodableMap& event) { sink->success(event); });
                 return std::nullopt;
             },
             [updater](const engine::EncodableValue&) -> std::optional<engine::MethodError> {
                 // After "cancel", events are dropped inside Updater::sendEvent until the next
                 // "listen".
                 updater->setEventSender({});
                 return std::nullopt;
             }});
}

} // namespace solvane::plugins
