#pragma once
// The host's engine operations on top of the engine library's view controller.

#include "core/host_engine.h"

namespace solvane::host {

class SolvaneEngineLibrary : public EngineLibrary {
public:
    std::unique_ptr<HostViewController> CreateViewController(int width, int height,
                                                             const EngineProject& project) override;
    unsigned GetDpiForMonitor(MonitorHandle monitor) override;
    void ResyncOutputStreams() override;
};

} // namespace solvane::host
