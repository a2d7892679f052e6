/*
 * Process-entry helpers that adapt the window system's console and command line for the engine.
 */
#include "utils.h"

namespace solvane::host {

void AttachDebugConsole(WindowSystem& windowSystem, EngineLibrary& engineLibrary) {
    // With no new console, the streams stay as they are and the engine is not asked to resync.
    if (!windowSystem.AllocateConsole()) {
        return;
    }
    windowSystem.RedirectStandardStreamsToConsole();
    engineLibrary.ResyncOutputStreams();
}

std::vector<std::string> CollectEntrypointArguments(WindowSystem& windowSystem) {
    std::vector<std::string> arguments;
    const std::optional<std::vector<std::u16string>> commandLine = windowSystem.CommandLineArguments();
    if (!commandLine) {
        return arguments;
    }
    // Starts at 1 to skip the program's name.
    for (std::size_t i = 1; i < commandLine->size(); ++i) {
        arguments.push_back(WideToUtf8((*commandLine)[i].c_str()));
    }
    return arguments;
}

} // namespace solvane::host
