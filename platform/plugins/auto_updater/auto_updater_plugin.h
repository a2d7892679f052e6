#pragma once
// Host side of the auto-updater driven by the appcast feed.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kAutoUpdaterPluginName[] = "auto_updater";

// Installs the plugin's handler on its channel (kAutoUpdaterChannel).
void RegisterAutoUpdaterPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
