#pragma once
// Stand-in for the engine library's view-controller header as the Windows build sees it: the
// declarations the Win32 host uses, with Windows handle types. Only compiled, never linked.

#include "engine/plugin_registrar.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace solvane::engine {

class EngineProject {
public:
    explicit EngineProject(std::string folder = "data");
    const std::string& folder() const;
    void setEntryPointArguments(std::vector<std::string> arguments);
};

class Engine {
public:
    PluginRegistrar* registrarForPlugin(const std::string& pluginName);
    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();
};

class EngineView {
public:
    HWND nativeWindow();
};

class ViewController {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    Engine* engine();
    EngineView* view();
    std::optional<intptr_t> handleTopLevelMessage(const TopLevelMessage& message);
    void forceRedraw();
};

unsigned monitorDpi(HMONITOR monitor);
// Re-points the engine's own output streams after the process got a new console.
void resyncOutputStreams();

} // namespace solvane::engine
