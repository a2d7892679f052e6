// The host registers the platform's plugin list (plugins/native_plugins.h) as it stands, so the
// order is written down once. The host's core keeps its own entry type so it stays free of the
// engine's headers; the entries are copied over once.

#include "core/plugin_registrant.h"

#include "plugins/native_plugins.h"

#include <vector>

namespace solvane::host {

std::span<const NativePlugin> NativePlugins() {
    static const std::vector<NativePlugin> table = [] {
        std::vector<NativePlugin> entries;
        for (const plugins::NativePluginEntry& entry : plugins::nativePluginsInOrder()) {
            entries.push_back({entry.registrationName, entry.registerWith});
        }
        return entries;
    }();
    return table;
}

} // namespace solvane::host
