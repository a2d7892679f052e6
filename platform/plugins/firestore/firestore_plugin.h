#pragma once
// Host side of the Firestore client.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFirestorePluginName[] = "firestore";

// Installs the plugin's handler on its channel (kFirestoreChannel).
void RegisterFirestorePlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
