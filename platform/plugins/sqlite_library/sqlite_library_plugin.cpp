#include "plugins/sqlite_library/sqlite_library_plugin.h"

#include "engine/method_channel.h"
#include "plugins/sqlite_library/sqlite_library_client.h"

namespace solvane::plugins {

void RegisterSqliteLibraryPlugin(engine::PluginRegistrar* registrar) {
    // No method is implemented yet: every call answers "not implemented", so the application
    // code sees the missing behaviour instead of a made-up result.
    engine::MethodChannel(registrar->messenger(), kSqliteLibraryChannel)
        .setMethodCallHandler([](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->notImplemented();
        });
}

} // namespace solvane::plugins
