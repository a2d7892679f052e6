#pragma once
// The stand-in engine library for the Windows build of the host: exactly the operations the host
// calls (project, view controller with its engine and child view, first-frame callback, top-level
// messages, font reload, plugin registrars, monitor DPI, output streams). It loads the
// application code, draws a plain frame and writes what it was asked, and what it saw of the
// host's window, to the file named by SOLVANE_ENGINE_RECORD (one event per line).

#include "engine/engine_api.h"
#include "engine/plugin_registrar.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace solvane::engine {

class SOLVANE_ENGINE_API EngineProject {
public:
    // A relative folder is taken relative to the executable's folder.
    explicit EngineProject(std::string folder = "data");
    const std::string& folder() const { return folder_; }
    const std::vector<std::string>& entryPointArguments() const { return arguments_; }
    void setEntryPointArguments(std::vector<std::string> arguments);

private:
    std::string folder_;
    std::vector<std::string> arguments_;
};

class SOLVANE_ENGINE_API Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    PluginRegistrar* registrarForPlugin(const std::string& pluginName);
    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();

    // The stand-in's frame: draws, then calls the next-frame callback once.
    void drawFrame(HWND view);

private:
    std::function<void()> next_frame_;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
};

class SOLVANE_ENGINE_API EngineView {
public:
    explicit EngineView(HWND window)
        : window_(window) {}
    HWND nativeWindow() { return IsWindow(window_) ? window_ : nullptr; }

private:
    HWND window_;
};

class SOLVANE_ENGINE_API ViewController {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() { return engine_.get(); }
    EngineView* view() { return view_ && view_->nativeWindow() ? view_.get() : nullptr; }
    std::optional<intptr_t> handleTopLevelMessage(const TopLevelMessage& message);
    void forceRedraw();

private:
    HMODULE app_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<EngineView> view_;
};

SOLVANE_ENGINE_API unsigned monitorDpi(HMONITOR monitor);
// Re-points the engine's own output streams after the process got a new console.
SOLVANE_ENGINE_API void resyncOutputStreams();

// Appends one line to the record file (used by the stand-in plugins too).
SOLVANE_ENGINE_API void standInRecord(const std::string& line);

} // namespace solvane::engine
