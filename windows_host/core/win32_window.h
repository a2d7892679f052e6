#pragma once
// The program's top-level window: registers the window class, creates the window hidden at a
// DPI-scaled position and size, follows the system's light or dark title bar, keeps one child
// content window sized to the client area and focused, and posts the quit message when it is
// destroyed (if asked to).

#include "host_engine.h"
#include "window_system.h"

#include <string>

namespace solvane::host {

inline constexpr char16_t kWindowClassName[] = u"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr int kAppIconResourceId = 101;

class Win32Window : public WindowMessageSink {
public:
    Win32Window(WindowSystem& windowSystem, MonitorDpiSource& dpiSource);
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // origin and size in logical pixels (96 DPI units). True when the window exists and
    // OnWindowCreated succeeded. The window is created hidden.
    bool OpenWindow(const std::u16string& title, const Point& origin, const Size& size);
    void TearDownWindow();
    bool RevealWindow();
    void AttachContentWindow(WindowHandle content);
    void SetQuitWhenClosed(bool quitWhenClosed);
    Rect ClientBounds();
    WindowHandle GetHandle() const { return window_handle_; }

    void OnNonClientCreate(WindowHandle window) override;
    LResult HandleWindowMessage(WindowHandle window, const WindowMessage& message) override;

    // Live window objects in the process; the class is unregistered when none is left.
    static int openWindowCount();

protected:
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroyed();
    WindowSystem& windowSystem() { return window_system_; }

private:
    WindowSystem& window_system_;
    MonitorDpiSource& dpi_source_;
    bool quit_on_close_ = false;
    WindowHandle window_handle_ = nullptr;
    WindowHandle child_content_ = nullptr;
};

// Dark title bar when the system's light-theme value is 0, light otherwise; a missing value
// leaves the title bar as it is.
void ApplySystemTitleBarTheme(WindowSystem& windowSystem, WindowHandle window);

} // namespace solvane::host
