#pragma once
// Application side of the auto-updater driven by the appcast feed: its channel and calls over the
// application's messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kAutoUpdaterChannel[] = "solvane/auto_updater";

class AutoUpdaterClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
};

} // namespace solvane::plugins
