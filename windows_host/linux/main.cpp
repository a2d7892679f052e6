// The program's entry point on Linux.

#include "core/plugin_registrant.h"
#include "core/run_host.h"
#include "linux/engine_adapter.h"
#include "linux/qt_window_system.h"

int main(int argc, char** argv) {
    solvane::host::QtWindowSystem windowSystem(argc, argv);
    solvane::host::SolvaneEngineLibrary engineLibrary;
    return solvane::host::RunHost(windowSystem, engineLibrary, solvane::host::NativePlugins());
}
