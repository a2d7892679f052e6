#pragma once
// The host's engine operations on Linux, where a monitor is a QScreen.

#include "engine_library_adapter.h"

namespace solvane::host {

class SolvaneEngineLibrary : public EngineLibraryAdapter {
public:
    unsigned GetDpiForMonitor(MonitorHandle monitor) override;
};

} // namespace solvane::host
