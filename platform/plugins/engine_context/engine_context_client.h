#pragma once
// Application side of the engine-context bridge: its channel and calls over the application's messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kEngineContextChannel[] = "solvane/engine_context";

class EngineContextClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
};

} // namespace solvane::plugins
