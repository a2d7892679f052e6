/*
 * Declares a concrete window system that overrides the WindowSystem interface, so code holding a
 * WindowSystem reference reaches these members through virtual dispatch.
 */
#pragma once
// The window system on Windows: plain Win32 calls.

#include "core/window_system.h"

namespace solvane::host {

// Each member carries override, so a signature that drifts from the base interface fails to
// compile instead of quietly adding a new function.
class Win32WindowSystem : public WindowSystem {
public:
    bool AttachParentConsole() override;
    bool IsDebuggerPresent() override;
    bool AllocateConsole() override;
    void RedirectStandardStreamsToConsole() override;
    void EnterApartment() override;
    void LeaveApartment() override;
    // An empty optional is a separate result from an empty argument list, so callers can tell the
    // two cases apart.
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
    // The optional keeps a missing value distinct from a stored value of zero.
    std::optional<std::uint32_t> ReadLightThemeValue() override;
    void SetDarkTitleBar(WindowHandle window, bool dark) override;
    void PostQuit(int exitCode) override;
    void RunMessageLoop() override;
};

} // namespace solvane::host
