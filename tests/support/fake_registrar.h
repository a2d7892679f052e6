#pragma once
// A plugin registrar for tests: a plugin name and a messenger; top-level window messages are
// not delivered. Tests that use it link the engine.

#include "engine/plugin_registrar.h"

#include <string>
#include <utility>

namespace solvane::testing {

class FakeRegistrar : public engine::PluginRegistrar {
public:
    FakeRegistrar(std::string name, engine::BinaryMessenger& messenger)
        : name_(std::move(name))
        , messenger_(messenger) {}
    const std::string& pluginName() const override { return name_; }
    engine::BinaryMessenger& messenger() override { return messenger_; }
    int addTopLevelMessageDelegate(engine::TopLevelMessageDelegate) override { return 0; }
    void removeTopLevelMessageDelegate(int) override {}

private:
    std::string name_;
    engine::BinaryMessenger& messenger_;
};

} // namespace solvane::testing
