#pragma once
// The application's start-up. The engine calls solvane_app_main (exported from data/app.so);
// it prepares the shared services in a fixed order and then shows the root view (my_app.h).
// Only this file defines the entry point, so libraries that carry the screens can be linked
// into another application library (the host's test application) without it.

#include "engine/app_context.h"

#include <qcoro/qcorotask.h>

#include <functional>

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context);

// The start-up steps, in order; the root view is handed to the engine at the end. A failed
// step is logged as "Start-up failed: <error>" and ends the process with status 1: the window
// stays hidden until the first frame, so a start that never reaches it would otherwise leave
// an invisible process behind.
QCoro::Task<> appMain(solvane::engine::AppContext* context);

namespace solvane::app_testing {
// Replaces the process exit of a failed start-up (status given).
void setStartFailureExit(std::function<void(int)> exit);
// Told the name of each start-up step once it has succeeded ("firebase", "functions",
// "database", "theme", "languages", "app state"); nullptr: nobody.
void setStartupStepObserver(std::function<void(const char*)> observer);
} // namespace solvane::app_testing
