#pragma once
// Application side of the auto-updater driven by the appcast feed: its channels and calls over
// the application's messenger.
//
// Method channel kAutoUpdaterChannel:
//   "setFeedURL"                {"url": text}                 the appcast's address (http or https)
//   "setScheduledCheckInterval" {"interval": int seconds}     background checks every interval
//   "checkForUpdates"           {"inBackground": bool}        a check now; a foreground check may
//                                                             show the updater's own dialog
// Each answers success once the updater accepted the request, else an error.
//
// Event channel kAutoUpdaterEventChannel: every event is a map {"type": text, ...} with the types
// "error" ("message"), "checking", "update-available" ("version"), "no-update",
// "update-downloaded" ("version") and "before-quit-for-update" ("version").

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>

namespace solvane::plugins {

inline constexpr char kAutoUpdaterChannel[] = "solvane/auto_updater";
inline constexpr char kAutoUpdaterEventChannel[] = "solvane/auto_updater/events";

// Receives the updater's events; every handler does nothing unless overridden.
class UpdaterListener {
public:
    virtual ~UpdaterListener() = default;
    virtual void onUpdaterError(const std::string& message);
    virtual void onUpdaterCheckingForUpdate();
    virtual void onUpdaterUpdateAvailable(const std::string& version);
    virtual void onUpdaterUpdateNotAvailable();
    virtual void onUpdaterUpdateDownloaded(const std::string& version);
    virtual void onUpdaterBeforeQuitForUpdate(const std::string& version);
};

class AutoUpdaterClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});

    // Adds a listener. The first one starts the event stream on appMessenger(); the answer is
    // that of the plugin's "listen" (a missing plugin answers "not implemented" and the listener
    // is not kept). Later listeners join the running stream.
    static QCoro::Task<engine::MethodReply> addListener(std::shared_ptr<UpdaterListener> listener);
    static QCoro::Task<engine::MethodReply> setFeedURL(const std::string& url);
    static QCoro::Task<engine::MethodReply> setScheduledCheckInterval(int seconds);
    static QCoro::Task<engine::MethodReply> checkForUpdates(bool inBackground);

    // Drops every listener and the stream (tests, between messengers).
    static void resetForTests();
};

} // namespace solvane::plugins
