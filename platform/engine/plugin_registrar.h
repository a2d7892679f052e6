#pragma once
// What a native plugin receives when the host registers it with the engine.

#include "engine/binary_messenger.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace solvane::engine {

// A top-level window message as the host's window received it; the fields are those of the
// platform's message (on Windows: message id, WPARAM, LPARAM).
struct TopLevelMessage {
    uint32_t id = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    void* native = nullptr;
};

// Sees each top-level message before the window does; a result consumes the message.
using TopLevelMessageDelegate = std::function<std::optional<intptr_t>(const TopLevelMessage& message)>;

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual const std::string& pluginName() const = 0;
    // The host side of the engine's message channels; valid until the engine shuts down.
    virtual BinaryMessenger& messenger() = 0;
    // Returns an id for removeTopLevelMessageDelegate.
    virtual int addTopLevelMessageDelegate(TopLevelMessageDelegate delegate) = 0;
    virtual void removeTopLevelMessageDelegate(int id) = 0;
};

} // namespace solvane::engine
