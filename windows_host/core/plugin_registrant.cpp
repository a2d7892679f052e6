/*
 * Hands each plugin, in list order, the engine registrar found under its registration name.
 */
#include "plugin_registrant.h"

#include <string>

namespace solvane::host {

void RegisterNativePlugins(HostEngine* engine, std::span<const NativePlugin> plugins) {
    for (const NativePlugin& plugin : plugins) {
        plugin.registerWith(engine->GetRegistrarForPlugin(plugin.registrationName));
    }
}

} // namespace solvane::host
