#pragma once
// Host side of the file selector.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kFileSelectorPluginName[] = "file_selector";

// Installs the plugin's handler on its channel (kFileSelectorChannel).
void RegisterFileSelectorPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
