// The program's entry point on Linux.
//
// data/app.so is loaded by the engine once the window exists, on this thread. Loading it on a
// thread of its own while QApplication starts was measured slower, not faster: the loader's lock
// lets only one of the two load at a time, and with two threads running every page the
// relocations write and every protection change costs a TLB flush on every processor that runs
// one of them.

#include "core/plugin_registrant.h"
#include "core/run_host.h"
#include "linux/engine_adapter.h"
#include "linux/qt_window_system.h"
#include "network/http_request.h"

int main(int argc, char** argv) {
    // Until the window is on screen (QtWindowSystem::ShowWindow releases them).
    solvane::network::holdRequests();
    solvane::host::QtWindowSystem windowSystem(argc, argv);
    solvane::host::SolvaneEngineLibrary engineLibrary;
    return solvane::host::RunHost(windowSystem, engineLibrary, solvane::host::NativePlugins());
}
