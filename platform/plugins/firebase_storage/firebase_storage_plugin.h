#pragma once
// Host side of the Firebase Storage client.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFirebaseStoragePluginName[] = "firebase_storage";

// Installs the plugin's handler on its channel (kFirebaseStorageChannel).
void RegisterFirebaseStoragePlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
