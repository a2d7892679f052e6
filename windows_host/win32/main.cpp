// The program's entry point on Windows.

#include "core/plugin_registrant.h"
#include "core/run_host.h"
#include "win32/engine_adapter.h"
#include "win32/win32_window_system.h"

#include <windows.h>

#include <cstring>

namespace {

// The engine library is imported with delayed loading (bound at its first call): a program whose
// engine library is missing then ends with exit code 1 and says why, instead of being refused by
// the system's loader with a code of its own. Loading it here first finds that out; the first
// call then finds it loaded.
constexpr wchar_t kEngineLibrary[] = L"solvane_engine.dll";

// Started from a console (or with standard error redirected) the text goes there; otherwise a
// message box shows it.
void ReportStartFailure(const char* text) {
    ::AttachConsole(ATTACH_PARENT_PROCESS);
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE &&
        ::WriteFile(error, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr)) {
        return;
    }
    ::MessageBoxA(nullptr, text, "solvane", MB_OK | MB_ICONERROR);
}

} // namespace

// The arguments are not used: the command line is read again in full, and the window shows
// itself once the engine has drawn its first frame.
int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int) {
    if (::LoadLibraryW(kEngineLibrary) == nullptr) {
        ReportStartFailure("solvane: the engine library solvane_engine.dll cannot be loaded\r\n");
        return EXIT_FAILURE;
    }
    solvane::host::Win32WindowSystem windowSystem;
    solvane::host::Win32EngineLibrary engineLibrary;
    return solvane::host::RunHost(windowSystem, engineLibrary, solvane::host::NativePlugins());
}
