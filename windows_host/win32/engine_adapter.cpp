/*
 * Converts the host's opaque monitor handle to an HMONITOR and asks the engine for that monitor's
 * DPI.
 */
#include "engine_adapter.h"

#include "engine/view_controller.h"

#include <windows.h>

namespace solvane::host {

unsigned Win32EngineLibrary::GetDpiForMonitor(MonitorHandle monitor) {
    return engine::monitorDpi(static_cast<HMONITOR>(monitor));
}

} // namespace solvane::host
