#include "plugins/native_extensions/native_extensions_plugin.h"

#include "engine/method_channel.h"
#include "plugins/native_extensions/native_extensions_client.h"

namespace solvane::plugins {

void RegisterNativeExtensionsPlugin(engine::PluginRegistrar* registrar) {
    // No method is implemented yet: every call answers "not implemented", so the application
    // code sees the missing behaviour instead of a made-up result.
    engine::MethodChannel(registrar->messenger(), kNativeExtensionsChannel)
        .setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
}

} // namespace solvane::plugins
