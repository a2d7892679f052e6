#pragma once
// The host's engine operations on Windows, where a monitor is an HMONITOR.

#include "engine_library_adapter.h"

namespace solvane::host {

class Win32EngineLibrary : public EngineLibraryAdapter {
public:
    unsigned GetDpiForMonitor(MonitorHandle monitor) override;
};

} // namespace solvane::host
