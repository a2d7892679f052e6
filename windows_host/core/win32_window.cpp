/*
 * Creates and serves the program's top-level window through the WindowSystem interface. OpenWindow
 * registers the shared window class once, scales the logical origin and size by the monitor's DPI
 * over 96, creates the window hidden and returns what OnWindowCreated says. HandleWindowMessage
 * reacts to destroy, DPI, size, activation and colour changes, and passes every other message to
 * the system's default handling. A file-wide count of Win32Window objects decides when the class
 * is unregistered.
 */
#include "win32_window.h"

#include <cmath>

namespace solvane::host {

namespace {

// Counts Win32Window objects from construction to destruction, not native windows; zero means no
// window object is left to need the class.
int g_openWindowCount = 0;

// Whether the window class is registered; one process-wide object, created on first use.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    void ensureRegistered(WindowSystem& windowSystem) {
        if (!class_registered_) {
            windowSystem.RegisterWindowClass({kWindowClassName, kAppIconResourceId});
            // Marked registered whatever the system said, so a failure is not retried per window.
            class_registered_ = true;
        }
    }

    void unregister(WindowSystem& windowSystem) {
        windowSystem.UnregisterWindowClass(kWindowClassName);
        class_registered_ = false;
    }

private:
    bool class_registered_ = false;
};

std::int32_t Scale(std::int32_t logical, double scale) {
    // Truncates toward zero, so 10 logical pixels at scale 1.25 give 12.
    return static_cast<std::int32_t>(std::trunc(logical * scale));
}

} // namespace

Win32Window::Win32Window(WindowSystem& windowSystem, MonitorDpiSource& dpiSource)
    : window_system_(windowSystem)
    , dpi_source_(dpiSource) {
    ++g_openWindowCount;
}

Win32Window::~Win32Window() {
    // Decremented before TearDownWindow so that, for the last object, the teardown sees zero and
    // unregisters the class.
    --g_openWindowCount;
    TearDownWindow();
}

int Win32Window::openWindowCount() {
    return g_openWindowCount;
}

bool Win32Window::OpenWindow(const std::u16string& title, const Point& origin, const Size& size) {
    // Opening again first destroys any window this object already has.
    TearDownWindow();
    WindowClassRegistrar::instance().ensureRegistered(window_system_);

    MonitorHandle monitor = window_system_.MonitorFromPoint(origin);
    // 96 DPI gives scale 1.0, 120 gives 1.25 and 144 gives 1.5.
    const double scale = static_cast<unsigned>(dpi_source_.GetDpiForMonitor(monitor)) / 96.0;

    const std::int32_t x = Scale(origin.x, scale);
    const std::int32_t y = Scale(origin.y, scale);
    // Example at 120 DPI: origin 10,10 and size 1280x720 give the frame 12,12 to 1612,912.
    const Rect frame{x, y, x + Scale(size.width, scale), y + Scale(size.height, scale)};
    // window_handle_ is already set when this returns, through OnNonClientCreate.
    WindowHandle window = window_system_.CreateHiddenWindow(kWindowClassName, title, frame, this);
    if (!window) {
        return false;
    }
    ApplySystemTitleBarTheme(window_system_, window);
    return OnWindowCreated();
}

void Win32Window::OnNonClientCreate(WindowHandle window) {
    window_handle_ = window;
}

LResult Win32Window::HandleWindowMessage(WindowHandle window, const WindowMessage& message) {
    switch (message.kind) {
    case MessageKind::Destroy:
        // Cleared first so that a later TearDownWindow does not destroy the window a second time.
        window_handle_ = nullptr;
        OnWindowDestroyed();
        if (g_openWindowCount == 0) {
            WindowClassRegistrar::instance().unregister(window_system_);
        }
        if (quit_on_close_) {
            window_system_.PostQuit(0);
        }
        return 0;
    case MessageKind::DpiChanged:
        window_system_.SetWindowRect(window, message.suggested);
        return 0;
    case MessageKind::Size:
        if (child_content_) {
            window_system_.MoveChild(child_content_, ClientBounds());
        }
        return 0;
    case MessageKind::Activate:
        if (child_content_) {
            window_system_.FocusWindow(child_content_);
        }
        return 0;
    case MessageKind::ColorizationChanged:
        if (window_handle_) {
            ApplySystemTitleBarTheme(window_system_, window_handle_);
        }
        return 0;
    default:
        // Falls back to the window argument when no handle is stored yet or any more.
        return window_system_.DefaultHandling(window_handle_ ? window_handle_ : window, message);
    }
}

void Win32Window::TearDownWindow() {
    OnWindowDestroyed();
    if (window_handle_) {
        // The handle is cleared before DestroyWindow, which delivers Destroy to this object while
        // the call is running.
        WindowHandle window = window_handle_;
        window_handle_ = nullptr;
        window_system_.DestroyWindow(window);
    }
    if (g_openWindowCount == 0) {
        WindowClassRegistrar::instance().unregister(window_system_);
    }
}

bool Win32Window::RevealWindow() {
    // False when there is no window; otherwise the system's answer, which is true only if the
    // window was already visible.
    return window_handle_ && window_system_.ShowWindow(window_handle_);
}

void Win32Window::AttachContentWindow(WindowHandle content) {
    child_content_ = content;
    // The child is sized to the current client area, and later Size messages keep it there.
    window_system_.SetChildParent(content, window_handle_);
    window_system_.MoveChild(content, ClientBounds());
    window_system_.FocusWindow(content);
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) {
    quit_on_close_ = quitWhenClosed;
}

Rect Win32Window::ClientBounds() {
    return window_handle_ ? window_system_.ClientRect(window_handle_) : Rect{};
}

bool Win32Window::OnWindowCreated() {
    return true;
}

void Win32Window::OnWindowDestroyed() {}

void ApplySystemTitleBarTheme(WindowSystem& windowSystem, WindowHandle window) {
    const std::optional<std::uint32_t> lightTheme = windowSystem.ReadLightThemeValue();
    if (!lightTheme) {
        return;
    }
    windowSystem.SetDarkTitleBar(window, *lightTheme == 0);
}

} // namespace solvane::host
