#pragma once
// The engine: runs the application code from data/app.so, carries the messages between it and
// the native plugins, and draws the view's frames.

#include "engine/app_context.h"
#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

#include <functional>
#include <memory>
#include <string>

namespace solvane::engine {

class EngineView;

class Engine {
public:
    ~Engine(); // shuts down: the application's widgets go, then its messenger and the plugins' handlers
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The host side of the message channels (plugins register their handlers here).
    BinaryMessenger& messenger();
    // The registrar for `pluginName`, created on first request and owned by the engine.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName);

    // `callback` runs once, after the next frame has been drawn. Setting it schedules a frame.
    void setNextFrameCallback(std::function<void()> callback);
    // Draws a frame on the next turn of the event loop: the view with the application's root
    // widget is rendered off screen. Nothing is drawn before the application set its root widget
    // or while it holds back its first frame.
    void scheduleFrame();
    int framesDrawn() const;

    // Makes the application's widgets pick up changed system fonts and tells the application
    // (kSystemChannel, "fontsChange").
    void reloadSystemFonts();

    // Offers `message` to the plugins' top-level message delegates, in the order they were added.
    std::optional<intptr_t> handleTopLevelMessage(const TopLevelMessage& message);

    struct Private;

private:
    friend class ViewController;
    explicit Engine(std::unique_ptr<Private> d);
    // Loads the application code and runs its entry point with `view` as the place of its root
    // widget. On failure: nullptr and `error` holds one line naming the path and the reason.
    static std::unique_ptr<Engine> start(const EngineProject& project, EngineView* view, std::string& error);

    std::unique_ptr<Private> d;
};

// After the host pointed standard output and standard error elsewhere (a new console): flushes
// the engine's C and C++ output streams so later output goes to the new place.
void resyncOutputStreams();

} // namespace solvane::engine
