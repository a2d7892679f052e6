#pragma once
// Host side of the URL launcher.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kUrlLauncherPluginName[] = "url_launcher";

// Installs the plugin's handler on its channel (kUrlLauncherChannel).
void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
