#include "plugins/engine_context/engine_context_plugin.h"

#include "engine/method_channel.h"
#include "plugins/engine_context/engine_context_client.h"

namespace solvane::plugins {

void RegisterEngineContextPlugin(engine::PluginRegistrar* registrar) {
    // No method is implemented yet: every call answers "not implemented", so the application
    // code sees the missing behaviour instead of a made-up result.
    engine::MethodChannel(registrar->messenger(), kEngineContextChannel)
        .setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
}

} // namespace solvane::plugins
