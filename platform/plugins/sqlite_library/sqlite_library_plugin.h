#pragma once
// Host side of the SQLite library package.

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kSqliteLibraryPluginName[] = "sqlite_library";

// Installs the plugin's handler on its channel (kSqliteLibraryChannel).
void RegisterSqliteLibraryPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
