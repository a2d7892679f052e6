#pragma once
// What a native plugin receives from the stand-in engine library when the host registers it.

#include <cstdint>
#include <string>

namespace solvane::engine {

struct TopLevelMessage {
    uint32_t id = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    void* native = nullptr;
};

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string& pluginName() const = 0;
};

} // namespace solvane::engine
