#include "run_host.h"

#include "flutter_window.h"
#include "utils.h"

#include <cstdlib>
#include <memory>

namespace solvane::host {

int RunHost(WindowSystem& windowSystem, EngineLibrary& engineLibrary, std::span<const NativePlugin> plugins) {
    // A program started from a console writes to that console; under a debugger without one,
    // a new console is opened.
    if (!windowSystem.AttachParentConsole() && windowSystem.IsDebuggerPresent()) {
        AttachDebugConsole(windowSystem, engineLibrary);
    }

    windowSystem.EnterApartment();

    EngineProject project(u"data");
    project.set_dart_entrypoint_arguments(CollectEntrypointArguments(windowSystem));

    auto window = std::make_unique<FlutterWindow>(windowSystem, engineLibrary, project, plugins);
    if (!window->OpenWindow(u"solvane", Point{10, 10}, Size{1280, 720})) {
        window.reset();
        return EXIT_FAILURE;
    }
    window->SetQuitWhenClosed(true);

    windowSystem.RunMessageLoop();

    windowSystem.LeaveApartment();
    window.reset();
    return EXIT_SUCCESS;
}

} // namespace solvane::host
