#pragma once
// Process-entry helpers: console, arguments, text conversion.

#include "host_engine.h"
#include "window_system.h"

#include <string>
#include <vector>

namespace solvane::host {

// Opens a new console and points standard output and standard error at it.
void AttachDebugConsole(WindowSystem& windowSystem, EngineLibrary& engineLibrary);

// The command-line arguments after the program's name, as UTF-8; an argument that cannot be
// converted becomes an empty text in its position.
std::vector<std::string> CollectEntrypointArguments(WindowSystem& windowSystem);

// UTF-16 to UTF-8; null, empty or not convertible (an unpaired surrogate) gives an empty text.
std::string WideToUtf8(const char16_t* input);

} // namespace solvane::host
