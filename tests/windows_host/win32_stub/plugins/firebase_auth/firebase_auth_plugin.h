#pragma once
// Stand-in for the plugin's header as the Windows host sees it: its name and registration.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {
inline constexpr char kFirebaseAuthPluginName[] = "firebase_auth";
void RegisterFirebaseAuthPlugin(engine::PluginRegistrar* registrar);
} // namespace solvane::plugins
