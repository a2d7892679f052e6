#pragma once
// The program's start-up and run: console, apartment, engine project, main window, message loop.

#include "host_engine.h"
#include "plugin_registrant.h"
#include "window_system.h"

#include <span>

namespace solvane::host {

// Returns the process exit code: 0 after the message loop ends, 1 when the main window or the
// engine's view cannot be created.
int RunHost(WindowSystem& windowSystem, EngineLibrary& engineLibrary, std::span<const NativePlugin> plugins);

} // namespace solvane::host
