#pragma once
// Host side of the native extensions (rich clipboard).

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kNativeExtensionsPluginName[] = "native_extensions";

// Installs the plugin's handler on its channel (kNativeExtensionsChannel).
void RegisterNativeExtensionsPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
