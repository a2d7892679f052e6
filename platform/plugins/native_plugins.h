#pragma once
// The program's native plugins in the order the host registers them.

#include "engine/plugin_registrar.h"

#include <span>

namespace solvane::plugins {

struct NativePluginEntry {
    const char* registrationName;
    void (*registerWith)(engine::PluginRegistrar* registrar);
};

// Auto-updater, Firestore, drag-and-drop, file selector, Firebase Authentication, Firebase core,
// Firebase Storage, engine-context bridge, SQLite library, native extensions, URL launcher.
std::span<const NativePluginEntry> nativePluginsInOrder();

} // namespace solvane::plugins
