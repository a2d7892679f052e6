// The program's entry point on Windows.

#include "core/plugin_registrant.h"
#include "core/run_host.h"
#include "win32/engine_adapter.h"
#include "win32/win32_window_system.h"

#include <windows.h>

// The arguments are not used: the command line is read again in full, and the window shows
// itself once the engine has drawn its first frame.
int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
    solvane::host::Win32WindowSystem windowSystem;
    solvane::host::Win32EngineLibrary engineLibrary;
    return solvane::host::RunHost(windowSystem, engineLibrary, solvane::host::NativePlugins());
}
