#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/method_channel.h"
#include "plugins/url_launcher/url_launcher_client.h"

namespace solvane::plugins {

void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    // No method is implemented yet: every call answers "not implemented", so the application
    // code sees the missing behaviour instead of a made-up result.
    engine::MethodChannel(registrar->messenger(), kUrlLauncherChannel)
        .setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
}

} // namespace solvane::plugins
