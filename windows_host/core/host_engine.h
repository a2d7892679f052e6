#pragma once
// The UI engine operations the host's window uses. The engine adapters (Linux, Windows) and the
// unit-test fakes implement them.

#include "window_system.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace solvane::engine {
class PluginRegistrar;
}

namespace solvane::host {

// What the engine needs to start the application code: folders and files under one project
// folder, the entry point's name (empty: the default) and its UTF-8 arguments.
class EngineProject {
public:
    explicit EngineProject(const std::u16string& folder);

    const std::u16string& folder() const { return folder_; }
    const std::u16string& assets_path() const { return assets_path_; }
    const std::u16string& icu_data_path() const { return icu_data_path_; }
    const std::u16string& aot_library_path() const { return aot_library_path_; }
    const std::string& dart_entrypoint() const { return dart_entrypoint_; }
    const std::vector<std::string>& dart_entrypoint_arguments() const { return dart_entrypoint_arguments_; }
    void set_dart_entrypoint_arguments(std::vector<std::string> arguments) {
        dart_entrypoint_arguments_ = std::move(arguments);
    }

private:
    std::u16string folder_;
    std::u16string assets_path_;
    std::u16string icu_data_path_;
    std::u16string aot_library_path_;
    std::string dart_entrypoint_;
    std::vector<std::string> dart_entrypoint_arguments_;
};

class HostEngine {
public:
    virtual ~HostEngine() = default;
    virtual void ReloadSystemFonts() = 0;
    // Called once, after the engine has drawn its next frame.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    virtual engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& pluginName) = 0;
};

class HostView {
public:
    virtual ~HostView() = default;
    virtual WindowHandle GetNativeWindow() = 0;
};

// Owns an engine and a view; either is missing when the start failed. Destroying the controller
// shuts both down.
class HostViewController {
public:
    virtual ~HostViewController() = default;
    virtual HostEngine* engine() = 0;
    virtual HostView* view() = 0;
    // The engine sees every top-level message first: a result means it consumed the message.
    virtual std::optional<LResult> HandleTopLevelWindowProc(WindowHandle window,
                                                            const WindowMessage& message) = 0;
    virtual void ForceRedraw() = 0;
};

// The DPI of a monitor, as the UI engine reports it.
class MonitorDpiSource {
public:
    virtual unsigned GetDpiForMonitor(MonitorHandle monitor) = 0;

protected:
    ~MonitorDpiSource() = default;
};

class EngineLibrary : public MonitorDpiSource {
public:
    virtual ~EngineLibrary() = default;
    // width and height in physical pixels.
    virtual std::unique_ptr<HostViewController> CreateViewController(int width, int height,
                                                                     const EngineProject& project) = 0;
    unsigned GetDpiForMonitor(MonitorHandle monitor) override = 0;
    // After the process got a new console: the engine re-points its own output streams.
    virtual void ResyncOutputStreams() = 0;
};

} // namespace solvane::host
