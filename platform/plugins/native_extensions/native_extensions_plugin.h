#pragma once
// Host side of the native extensions (rich clipboard).
//
// Method "writeClipboard" with a map {"html": text, "text": text}: puts one clipboard item on the
// system clipboard that carries both representations ("text/html" and plain text), on the UI
// thread. Answers null when the clipboard holds the item afterwards, the error "clipboard-failed"
// when there is no clipboard or it did not take the item, and "argument-error" for missing or
// non-text values. Other methods answer "not implemented".

#include "engine/plugin_registrar.h"

namespace solvane::plugins {

// The name the host registers this plugin under.
inline constexpr char kNativeExtensionsPluginName[] = "native_extensions";

// Installs the plugin's handler on its channel (kNativeExtensionsChannel).
void RegisterNativeExtensionsPlugin(engine::PluginRegistrar* registrar);

} // namespace solvane::plugins
