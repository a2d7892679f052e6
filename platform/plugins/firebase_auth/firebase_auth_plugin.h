#pragma once
// Host side of the Firebase Authentication client.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFirebaseAuthPluginName[] = "firebase_auth";

// Installs the plugin's handler on its channel (kFirebaseAuthChannel).
void RegisterFirebaseAuthPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
