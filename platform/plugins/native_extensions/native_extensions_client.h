#pragma once
// Application side of the native extensions (rich clipboard): its channel and calls over the application's
// messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kNativeExtensionsChannel[] = "solvane/native_extensions";

class NativeExtensionsClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
};

} // namespace solvane::plugins
