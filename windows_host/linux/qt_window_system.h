#pragma once
// The window system on Linux: Qt widgets on X11. The top-level window is a plain widget whose
// events are turned into the host's window messages; the engine's view becomes its child.

#include "core/window_system.h"

#include <QSet>

#include <memory>
#include <string>
#include <thread>
#include <vector>

class QApplication;
class QFileSystemWatcher;

namespace solvane::host {

class HostWidget;

class QtWindowSystem : public WindowSystem {
public:
    // Turns Qt's own high-DPI scaling off (the host scales by the monitor's DPI itself) and creates
    // the application object with the program's name only, so no argument is taken away from the
    // engine.
    QtWindowSystem(int argc, char** argv);
    ~QtWindowSystem() override;

    bool AttachParentConsole() override;
    bool IsDebuggerPresent() override;
    bool AllocateConsole() override;
    void RedirectStandardStreamsToConsole() override;
    void EnterApartment() override;
    void LeaveApartment() override;
    std::optional<std::vector<std::u16string>> CommandLineArguments() override;
    bool RegisterWindowClass(const WindowClassDescription& description) override;
    void UnregisterWindowClass(std::u16string_view name) override;
    MonitorHandle MonitorFromPoint(Point point) override;
    WindowHandle CreateHiddenWindow(std::u16string_view className, std::u16string_view title, Rect frame,
                                    WindowMessageSink* sink) override;
    void DestroyWindow(WindowHandle window) override;
    bool ShowWindow(WindowHandle window) override;
    Rect ClientRect(WindowHandle window) override;
    void SetWindowRect(WindowHandle window, Rect frame) override;
    void SetChildParent(WindowHandle child, WindowHandle parent) override;
    void MoveChild(WindowHandle child, Rect area) override;
    void FocusWindow(WindowHandle window) override;
    LResult DefaultHandling(WindowHandle window, const WindowMessage& message) override;
    std::optional<std::uint32_t> ReadLightThemeValue() override;
    void SetDarkTitleBar(WindowHandle window, bool dark) override;
    void PostQuit(int exitCode) override;
    void RunMessageLoop() override;

private:
    void WatchTheme();
    void DeliverToAll(MessageKind kind);

    std::vector<std::string> raw_arguments_;
    std::string program_name_;
    int qt_argc_ = 1;
    char* qt_argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> application_;
    std::thread session_bus_warmup_;
    std::unique_ptr<QFileSystemWatcher> theme_watcher_;
    QSet<HostWidget*> windows_;
};

} // namespace solvane::host
