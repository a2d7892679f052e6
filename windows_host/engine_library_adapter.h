#pragma once
// The host's engine operations on top of the engine library's view controller. They are the same
// on every platform; each platform's library adds how it reads a monitor's DPI.

#include "core/host_engine.h"

namespace solvane::host {

class EngineLibraryAdapter : public EngineLibrary {
public:
    std::unique_ptr<HostViewController> CreateViewController(int width, int height,
                                                             const EngineProject& project) override;
    void ResyncOutputStreams() override;
};

} // namespace solvane::host
