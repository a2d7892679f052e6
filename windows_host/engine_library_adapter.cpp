/*
 * Wraps the engine library's view controller, engine and view behind the host interfaces.
 * CreateViewController turns the host project into the engine's project and builds a
 * ViewControllerAdapter. The ViewControllerAdapter owns the engine's controller by value and keeps
 * thin adapters over the controller's engine and view. Those adapters hold raw pointers into the
 * controller and are destroyed together with it.
 */
#include "engine_library_adapter.h"

#include "core/utils.h"
#include "engine/view_controller.h"

namespace solvane::host {

namespace {

class EngineAdapter : public HostEngine {
public:
    explicit EngineAdapter(engine::Engine* engine)
        : engine_(engine) {}
    void ReloadSystemFonts() override { engine_->reloadSystemFonts(); }
    void SetNextFrameCallback(std::function<void()> callback) override {
        engine_->setNextFrameCallback(std::move(callback));
    }
    engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& pluginName) override {
        return engine_->registrarForPlugin(pluginName);
    }

private:
    engine::Engine* engine_;
};

class ViewAdapter : public HostView {
public:
    explicit ViewAdapter(engine::EngineView* view)
        : view_(view) {}
    // A QWidget on Linux, an HWND on Windows.
    WindowHandle GetNativeWindow() override { return view_->nativeWindow(); }

private:
    engine::EngineView* view_;
};

class ViewControllerAdapter : public HostViewController {
public:
    ViewControllerAdapter(int width, int height, const engine::EngineProject& project)
        : controller_(width, height, project) {
        // Each adapter is created only when the controller produced that part, so engine() and
        // view() report null after a failed start.
        if (controller_.engine()) {
            engine_.emplace(controller_.engine());
        }
        if (controller_.view()) {
            view_.emplace(controller_.view());
        }
    }

    HostEngine* engine() override { return engine_ ? &*engine_ : nullptr; }
    // The view is gone once its window has destroyed it, even though the controller lives on.
    HostView* view() override { return view_ && controller_.view() ? &*view_ : nullptr; }

    // Copies the native id, parameters and event so that the engine handles the platform's
    // original message; the window handle argument is not used.
    std::optional<LResult> HandleTopLevelWindowProc(WindowHandle, const WindowMessage& message) override {
        engine::TopLevelMessage topLevel;
        topLevel.id = message.nativeId;
        topLevel.wparam = message.wparam;
        topLevel.lparam = message.lparam;
        topLevel.native = message.native;
        return controller_.handleTopLevelMessage(topLevel);
    }

    void ForceRedraw() override { controller_.forceRedraw(); }

private:
    engine::ViewController controller_;
    std::optional<EngineAdapter> engine_;
    std::optional<ViewAdapter> view_;
};

} // namespace

std::unique_ptr<HostViewController> EngineLibraryAdapter::CreateViewController(int width, int height,
                                                                               const EngineProject& project) {
    // Only the folder, converted to UTF-8, and the entry-point arguments are passed to the
    // engine's project.
    engine::EngineProject engineProject(WideToUtf8(project.folder().c_str()));
    engineProject.setEntryPointArguments(project.dart_entrypoint_arguments());
    return std::make_unique<ViewControllerAdapter>(width, height, engineProject);
}

void EngineLibraryAdapter::ResyncOutputStreams() {
    engine::resyncOutputStreams();
}

} // namespace solvane::host
