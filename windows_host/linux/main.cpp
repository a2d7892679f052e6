// The program's entry point on Linux.

#include "core/plugin_registrant.h"
#include "core/run_host.h"
#include "engine/engine_project.h"
#include "linux/engine_adapter.h"
#include "linux/qt_window_system.h"

#include <dlfcn.h>

#include <filesystem>
#include <thread>

namespace {

// The application code (data/app.so and the libraries it needs) loads on a thread of its own
// while Qt starts on this one: each is a large share of the time before the first frame, and
// neither needs the other. The engine's own load of the library, later, then finds it loaded.
// A library that cannot be loaded is left to the engine to report.
std::thread PreloadApplicationCode() {
    return std::thread([] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            return;
        }
        const std::filesystem::path library =
            program.parent_path() / solvane::engine::EngineProject().appLibraryPath();
        // The same mode as the engine's; the library stays loaded for the process, as there.
        dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    });
}

} // namespace

int main(int argc, char** argv) {
    std::thread preload = PreloadApplicationCode();
    solvane::host::QtWindowSystem windowSystem(argc, argv);
    preload.join();
    solvane::host::SolvaneEngineLibrary engineLibrary;
    return solvane::host::RunHost(windowSystem, engineLibrary, solvane::host::NativePlugins());
}
