#pragma once
// Host side of the Firebase core (app initialisation).

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFirebaseCorePluginName[] = "firebase_core";

// Installs the plugin's handler on its channel (kFirebaseCoreChannel).
void RegisterFirebaseCorePlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
