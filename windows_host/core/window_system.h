#pragma once
// The window-system operations the host's window code needs, and the small set of window
// messages it reacts to. Linux (Qt/X11), Windows (Win32) and the unit-test fakes implement it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvane::host {

// Opaque handles: a window (HWND, or the Qt top-level widget) and a monitor (HMONITOR, or QScreen).
using WindowHandle = void*;
using MonitorHandle = void*;
// The result of handling one message (LRESULT on Windows).
using LResult = std::intptr_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

enum class MessageKind {
    Destroy,
    DpiChanged, // carries the suggested window rectangle
    Size,
    Activate,
    ColorizationChanged,
    FontChange,
    Close,
    Other,
};

// One window message. The native fields carry what the platform needs to pass the message on
// unchanged: the engine's hook and the default handling see the original message.
struct WindowMessage {
    MessageKind kind = MessageKind::Other;
    Rect suggested{};
    std::uint32_t nativeId = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    void* native = nullptr;
};

// Receives the messages of one window; the creation parameter of a window.
class WindowMessageSink {
public:
    // The window exists (WM_NCCREATE): the sink learns its handle before creation returns.
    virtual void OnNonClientCreate(WindowHandle window) = 0;
    virtual LResult HandleWindowMessage(WindowHandle window, const WindowMessage& message) = 0;

protected:
    ~WindowMessageSink() = default;
};

struct WindowClassDescription {
    std::u16string name;
    int iconResourceId = 0;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Process set-up.
    virtual bool AttachParentConsole() = 0;
    virtual bool IsDebuggerPresent() = 0;
    virtual bool AllocateConsole() = 0;
    // Points standard output and standard error at the new console and re-synchronises the
    // standard stream objects.
    virtual void RedirectStandardStreamsToConsole() = 0;
    virtual void EnterApartment() = 0;
    virtual void LeaveApartment() = 0;
    // The whole command line split into arguments, the program's name first; nothing when it
    // cannot be split.
    virtual std::optional<std::vector<std::u16string>> CommandLineArguments() = 0;

    // Window class.
    virtual bool RegisterWindowClass(const WindowClassDescription& description) = 0;
    virtual void UnregisterWindowClass(std::u16string_view name) = 0;

    // Windows. CreateHiddenWindow calls sink->OnNonClientCreate before it returns; null on failure.
    virtual MonitorHandle MonitorFromPoint(Point point) = 0;
    virtual WindowHandle CreateHiddenWindow(std::u16string_view className, std::u16string_view title,
                                            Rect frame, WindowMessageSink* sink) = 0;
    // Destroys the window; its sink receives MessageKind::Destroy while the handle is still valid.
    virtual void DestroyWindow(WindowHandle window) = 0;
    // Shows the window normally; true when it was visible before (as ShowWindow reports).
    virtual bool ShowWindow(WindowHandle window) = 0;
    virtual Rect ClientRect(WindowHandle window) = 0;
    virtual void SetWindowRect(WindowHandle window, Rect frame) = 0;
    virtual void SetChildParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void MoveChild(WindowHandle child, Rect area) = 0;
    virtual void FocusWindow(WindowHandle window) = 0;
    // What the system does with a message nobody handled (DefWindowProc).
    virtual LResult DefaultHandling(WindowHandle window, const WindowMessage& message) = 0;

    // Title bar.
    virtual std::optional<std::uint32_t> ReadLightThemeValue() = 0;
    virtual void SetDarkTitleBar(WindowHandle window, bool dark) = 0;

    // Message loop.
    virtual void PostQuit(int exitCode) = 0;
    virtual void RunMessageLoop() = 0;
};

} // namespace solvane::host
