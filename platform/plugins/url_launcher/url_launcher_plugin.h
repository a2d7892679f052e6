#pragma once
// Host side of the URL launcher: opens web addresses in the default browser.
//
// Method "launch" with a map {"url": text}: an http or https address is handed to the
// desktop's default browser and the answer is whether it was opened (true/false). Any other
// scheme is declined with false and never opened. A missing or unreadable address answers the
// error "argument-error". Other methods answer "not implemented".

#include "engine/plugin_registrar.h"

#include <QUrl>

#include <functional>

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kUrlLauncherPluginName[] = "url_launcher";

// Installs the plugin's handler on its channel (kUrlLauncherChannel).
void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar);

// Replaces the browser call (QDesktopServices::openUrl) for tests; an empty function restores it.
void setUrlOpenerForTests(std::function<bool(const QUrl&)> opener);

} // namespace solvane::plugins
