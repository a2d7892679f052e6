#pragma once
// The view controller the host embeds: it owns the engine and its view.
//
// Typical use by the host (all on the UI thread):
//
//     EngineProject project("data");
//     project.setEntryPointArguments(arguments);
//     auto controller = std::make_unique<ViewController>(width, height, project);
//     if (!controller->engine() || !controller->view()) { /* start failed, see stderr */ }
//     register plugins with controller->engine()->registrarForPlugin(name);
//     reparent controller->view() into the window;
//     controller->engine()->setNextFrameCallback([&] { window.show(); });
//     controller->forceRedraw();

#include "engine/engine.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScreen;
class QPoint;

namespace solvane::engine {

// The widget that shows the application: it holds the application's root widget, filling it.
class EngineView : public QWidget {
public:
    EngineView();
    QWidget* rootWidget() const;
    void setRootWidget(QWidget* root);
    // The handle the host parents into its window: this widget.
    QWidget* nativeWindow() { return this; }
};

class ViewController {
public:
    // `width` and `height` in physical pixels. Starts the engine with `project`; when that fails,
    // engine() and view() are null and one line on standard error names the path and the reason.
    ViewController(int width, int height, const EngineProject& project);
    // Shuts the engine down, then destroys the view (unless its parent window already did).
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() { return engine_.get(); }
    EngineView* view() { return view_.data(); }

    // The engine's look at a top-level window message first: a result means it was consumed.
    std::optional<intptr_t> handleTopLevelMessage(const TopLevelMessage& message);
    // Repaints the view and draws a frame (see Engine::scheduleFrame).
    void forceRedraw();

private:
    QPointer<EngineView> view_;
    std::unique_ptr<Engine> engine_;
};

// The screen nearest to `point` (virtual desktop coordinates); null only without any screen.
QScreen* screenNearest(const QPoint& point);
// The DPI of a monitor in device pixels per inch, rounded (96 at 100 %; QT_FONT_DPI sets it):
// Qt's logical DPI times its device pixel ratio, since Qt's own scaling by DPI/96 is on. 96 for
// null.
unsigned monitorDpi(QScreen* screen);

} // namespace solvane::engine
