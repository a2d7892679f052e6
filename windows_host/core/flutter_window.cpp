/*
 * Hosts a Flutter view controller in a top-level window. On creation the controller is made at the
 * client area's size, its engine gets the native plugins, and its view becomes the window's
 * content. The window is revealed from the engine's next-frame callback, which is set before a
 * forced redraw. Each window message is offered to the controller first, and goes to the base
 * window only when the controller does not answer it. The controller is released before the base
 * window's own destruction steps.
 */
#include "flutter_window.h"

namespace solvane::host {

FlutterWindow::FlutterWindow(WindowSystem& windowSystem, EngineLibrary& engineLibrary,
                             const EngineProject& project, std::span<const NativePlugin> plugins)
    : Win32Window(windowSystem, engineLibrary)
    , engine_library_(engineLibrary)
    , plugins_(plugins)
    , project_(project) {}

FlutterWindow::~FlutterWindow() {
    flutter_controller_.reset();
}

bool FlutterWindow::OnWindowCreated() {
    if (!Win32Window::OnWindowCreated()) {
        return false;
    }
    const Rect frame = ClientBounds();
    // Replacing an earlier controller shuts that one down first.
    flutter_controller_.reset();
    flutter_controller_ = engine_library_.CreateViewController(frame.width(), frame.height(), project_);
    if (!flutter_controller_ || !flutter_controller_->engine() || !flutter_controller_->view()) {
        return false;
    }
    RegisterNativePlugins(flutter_controller_->engine(), plugins_);
    AttachContentWindow(flutter_controller_->view()->GetNativeWindow());
    flutter_controller_->engine()->SetNextFrameCallback([this]() { this->RevealWindow(); });
    flutter_controller_->ForceRedraw();
    return true;
}

void FlutterWindow::OnWindowDestroyed() {
    if (flutter_controller_) {
        // Cleared before the shutdown so nothing reaches a controller that is going away.
        std::unique_ptr<HostViewController> controller = std::move(flutter_controller_);
        controller.reset();
    }
    Win32Window::OnWindowDestroyed();
}

LResult FlutterWindow::HandleWindowMessage(WindowHandle window, const WindowMessage& message) {
    if (flutter_controller_) {
        // A message the controller answers is consumed, and the base window never sees it.
        if (std::optional<LResult> result = flutter_controller_->HandleTopLevelWindowProc(window, message)) {
            return *result;
        }
    }
    // Font changes still reach the base window after the engine reloads its system fonts.
    if (message.kind == MessageKind::FontChange && flutter_controller_ && flutter_controller_->engine()) {
        flutter_controller_->engine()->ReloadSystemFonts();
    }
    return Win32Window::HandleWindowMessage(window, message);
}

} // namespace solvane::host
