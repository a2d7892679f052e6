/*
 * Reads a monitor's DPI on Linux by treating the monitor handle as a QScreen.
 */
#include "engine_adapter.h"

#include "engine/view_controller.h"

#include <QScreen>

namespace solvane::host {

unsigned SolvaneEngineLibrary::GetDpiForMonitor(MonitorHandle monitor) {
    return engine::monitorDpi(static_cast<QScreen*>(monitor));
}

} // namespace solvane::host
