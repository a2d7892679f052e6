/*
 * FakeWindowSystem answers the host's calls from public fields that a test sets beforehand, and
 * records each call in public containers, mostly the string log, that the test reads afterwards.
 * FakeEngineLibrary creates FakeViewControllers, and each controller holds an optional FakeEngine
 * and FakeView; all of them refer back to the one library for settings and records. When sharedLog
 * points at the window system's log, engine-side entries land in that same list, so a test can
 * check the order of steps across both sides. Work that would need a user, such as closing the
 * window, goes into loopScript, which RunMessageLoop runs.
 */
#pragma once
// Recording fakes of the window system and the engine, so the host's steps run without a display.

#include "core/host_engine.h"
#include "core/window_system.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace solvane::host::testing {

const char* KindName(MessageKind kind);

// A per-window record; FakeWindowSystem keeps these in its windows map, keyed by the window's
// handle.
struct FakeWindow {
    std::u16string className;
    std::u16string title;
    Rect frame;
    WindowMessageSink* sink = nullptr;
    // The tests expect this to stay false until the engine's next-frame callback has run and
    // ShowWindow has been called.
    bool visible = false;
    std::vector<bool> darkTitleBar; // every value set, in order
};

class FakeWindowSystem : public WindowSystem {
public:
    // What the fake system answers.
    bool parentConsole = true;
    bool debugger = false;
    bool allocSucceeds = true;
    // By default the command line holds only a program name, and the tests expect that to yield no
    // entry-point arguments.
    std::optional<std::vector<std::u16string>> commandLine = std::vector<std::u16string>{u"solvane"};
    // Empty by default; the tests expect an empty value to leave the title bar untouched, 0 to
    // make it dark and any other number to make it light.
    std::optional<std::uint32_t> lightTheme;
    // When set, the tests expect opening a window to fail and RunHost to end with 1 before the
    // message loop runs.
    bool createFails = false;
    // The result DefaultHandling is expected to give; tests compare Send's result with it to tell
    // whether ordinary handling ran or the engine's hook answered.
    LResult defaultResult = 7;
    // Runs inside RunMessageLoop, standing in for the user and the engine.
    std::function<void()> loopScript;

    // What happened.
    std::vector<std::string> log;
    std::vector<Point> monitorQueries;
    // Holds the windows that still exist; after a failed start the tests expect it to be empty, so
    // a destroyed window is expected to leave this map.
    std::map<WindowHandle, FakeWindow> windows;
    std::vector<WindowHandle> destroyed;
    std::vector<std::pair<WindowHandle, Rect>> rectsSet;
    std::vector<std::pair<WindowHandle, WindowHandle>> parents;
    std::vector<std::pair<WindowHandle, Rect>> childMoves;
    std::vector<WindowHandle> focused;
    std::set<std::u16string> registeredClasses;
    int quitCount = 0;
    int loopRuns = 0;
    int showCalls = 0;

    // A single monitor handle shared by every instance; the DPI tests expect GetDpiForMonitor to
    // receive exactly this value.
    static inline MonitorHandle kMonitor = reinterpret_cast<MonitorHandle>(0x400);

    bool AttachParentConsole() override;
    bool IsDebuggerPresent() override { return debugger; }
    bool AllocateConsole() override;
    void RedirectStandardStreamsToConsole() override { log.push_back("redirect"); }
    void EnterApartment() override { log.push_back("enterApartment"); }
    void LeaveApartment() override { log.push_back("leaveApartment"); }
    std::optional<std::vector<std::u16string>> CommandLineArguments() override { return commandLine; }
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
    void FocusWindow(WindowHandle window) override { focused.push_back(window); }
    LResult DefaultHandling(WindowHandle window, const WindowMessage& message) override;
    std::optional<std::uint32_t> ReadLightThemeValue() override { return lightTheme; }
    void SetDarkTitleBar(WindowHandle window, bool dark) override;
    void PostQuit(int exitCode) override;
    void RunMessageLoop() override;

    // Delivers a message to a window as the system would.
    LResult Send(WindowHandle window, WindowMessage message);
    // The one window that exists (or existed last).
    WindowHandle lastWindow = nullptr;

private:
    std::uintptr_t next_handle_ = 0x1000;
};

// Declared ahead because FakeEngine and FakeViewController hold references to the library, which
// is defined after them.
class FakeEngineLibrary;

class FakeEngine : public HostEngine {
public:
    explicit FakeEngine(FakeEngineLibrary& library)
        : library_(library) {}
    void ReloadSystemFonts() override;
    void SetNextFrameCallback(std::function<void()> callback) override;
    engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& pluginName) override;

private:
    FakeEngineLibrary& library_;
    // Counts the registrars handed out; the tests expect the n-th GetRegistrarForPlugin call to
    // yield RegistrarFor(n).
    std::size_t registrars_given_ = 0;
};

class FakeView : public HostView {
public:
    // Every instance gives the same handle, so a test can build a fresh FakeView to learn the
    // handle that the controller's view reports.
    WindowHandle GetNativeWindow() override { return reinterpret_cast<WindowHandle>(0x7777); }
};

class FakeViewController : public HostViewController {
public:
    FakeViewController(FakeEngineLibrary& library, bool withEngine, bool withView);
    ~FakeViewController() override;
    // These return null when the matching pointer is empty, which is how the tests model an engine
    // or view that failed to start.
    HostEngine* engine() override { return engine_.get(); }
    HostView* view() override { return view_.get(); }
    std::optional<LResult> HandleTopLevelWindowProc(WindowHandle window,
                                                    const WindowMessage& message) override;
    void ForceRedraw() override;

private:
    FakeEngineLibrary& library_;
    std::unique_ptr<FakeEngine> engine_;
    std::unique_ptr<FakeView> view_;
};

class FakeEngineLibrary : public EngineLibrary {
public:
    // At 96 the tests expect no scaling, so a logical size of 1280 by 720 stays 1280 by 720.
    unsigned dpi = 96;
    bool withEngine = true;
    bool withView = true;
    // Messages the engine's hook consumes, with the result it returns.
    std::map<MessageKind, LResult> consumed;

    // While this is null, Log drops its entries.
    std::vector<std::string>* sharedLog = nullptr; // the window system's log, for ordering
    std::vector<MonitorHandle> dpiQueries;
    std::optional<std::pair<int, int>> createdSize;
    std::vector<std::string> createdArguments;
    std::vector<std::string> registrarsAsked;
    // Holds the callback the engine was given for its next frame; a test calls it to play the
    // first frame.
    std::function<void()> nextFrame;
    int controllersAlive = 0;
    int resyncs = 0;

    std::unique_ptr<HostViewController> CreateViewController(int width, int height,
                                                             const EngineProject& project) override;
    unsigned GetDpiForMonitor(MonitorHandle monitor) override;
    void ResyncOutputStreams() override { ++resyncs; }

    void Log(const std::string& entry) {
        if (sharedLog) {
            sharedLog->push_back(entry);
        }
    }
    // Gives each index its own pointer value, so RecordPlugin can tell which plugin received which
    // registrar; the tests only compare these pointers.
    static engine::PluginRegistrar* RegistrarFor(std::size_t index) {
        return reinterpret_cast<engine::PluginRegistrar*>(0x9000 + index * 0x10);
    }
};

} // namespace solvane::host::testing
