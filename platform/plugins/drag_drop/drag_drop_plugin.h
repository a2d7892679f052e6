#pragma once
// Host side of the drag-and-drop target.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kDragDropPluginName[] = "drag_drop";

// Installs the plugin's handler on its channel (kDragDropChannel).
void RegisterDragDropPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
