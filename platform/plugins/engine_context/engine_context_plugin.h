#pragma once
// Host side of the engine-context bridge.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kEngineContextPluginName[] = "engine_context";

// Installs the plugin's handler on its channel (kEngineContextChannel).
void RegisterEngineContextPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
