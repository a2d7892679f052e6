#pragma once
// Registration of the native plugins with the engine, in a fixed order.

#include "host_engine.h"

#include <span>

namespace solvane::host {

struct NativePlugin {
    const char* registrationName;
    void (*registerWith)(engine::PluginRegistrar* registrar);
};

// For each plugin in order: ask the engine for the registrar of its name and pass it on.
void RegisterNativePlugins(HostEngine* engine, std::span<const NativePlugin> plugins);

// The program's eleven plugins, in registration order: the list in plugins/native_plugins.h.
std::span<const NativePlugin> NativePlugins();

} // namespace solvane::host
