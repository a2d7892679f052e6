#pragma once
// Host side of the auto-updater driven by the appcast feed (channels and calls: see
// auto_updater_client.h; behaviour: updater.h).
//
// Arguments are checked: "setFeedURL" needs an http or https address, "setScheduledCheckInterval"
// 1 to updater::kMaxCheckIntervalSeconds seconds, "checkForUpdates" a feed address set before; anything
// else answers "argument-error" (or "no-feed-url"). Other methods answer "not implemented".

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

namespace updater {
struct UpdaterDependencies;
}

// The name the host registers this plugin under.
inline constexpr char kAutoUpdaterPluginName[] = "auto_updater";

// Installs the plugin's handlers on its channels with defaultUpdaterDependencies().
void RegisterAutoUpdaterPlugin(engine::PluginRegistrar* registrar);

// The same with other dependencies (tests: fake windows, timers and installer opening).
void RegisterAutoUpdaterPluginWith(engine::PluginRegistrar* registrar,
                                   updater::UpdaterDependencies dependencies);

} // namespace solvane::plugins
