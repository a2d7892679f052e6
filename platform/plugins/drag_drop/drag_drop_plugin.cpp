#include "plugins/drag_drop/drag_drop_plugin.h"

#include "engine/method_channel.h"
#include "plugins/drag_drop/drag_drop_client.h"

namespace solvane::plugins {

void RegisterDragDropPlugin(engine::PluginRegistrar* registrar) {
    // No method is implemented yet: every call answers "not implemented", so the application
    // code sees the missing behaviour instead of a made-up result.
    engine::MethodChannel(registrar->messenger(), kDragDropChannel)
        .setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
}

} // namespace solvane::plugins
