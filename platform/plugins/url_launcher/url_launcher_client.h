#pragma once
// Application side of the URL launcher: its channel and calls over the application's messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kUrlLauncherChannel[] = "solvane/url_launcher";

class UrlLauncherClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
    // Asks the plugin to open an address; the reply's result is whether it was opened.
    static QCoro::Task<engine::MethodReply> launch(const std::string& url);
};

} // namespace solvane::plugins
