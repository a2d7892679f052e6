#pragma once
// The main window hosting the UI engine: starts a view controller when the window exists,
// registers the native plugins, embeds the engine's view, lets the engine see every message
// first, and shows the window once the engine has drawn its first frame.

#include "host_engine.h"
#include "plugin_registrant.h"
#include "win32_window.h"

#include <memory>
#include <span>

namespace solvane::host {

class FlutterWindow : public Win32Window {
public:
    FlutterWindow(WindowSystem& windowSystem, EngineLibrary& engineLibrary, const EngineProject& project,
                  std::span<const NativePlugin> plugins);
    ~FlutterWindow() override;

    LResult HandleWindowMessage(WindowHandle window, const WindowMessage& message) override;

protected:
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    EngineLibrary& engine_library_;
    std::span<const NativePlugin> plugins_;
    EngineProject project_;
    std::unique_ptr<HostViewController> flutter_controller_;
};

} // namespace solvane::host
