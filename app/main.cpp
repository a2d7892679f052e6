// The application's entry point, called by the engine once data/app.so is loaded.
#include "main.h"

#include "my_app.h"

#include "app_state.h"
#include "backend/firebase/firebase_config.h"
#include "backend/sqlite/sqlite_library.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "solvane_windows/windows_firebase_functions.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::function<void(int)>& startFailureExit() {
    static std::function<void(int)> exit = [](int status) {
        // Nothing was shown and nothing is saved yet: end at once, with the log flushed.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    };
    return exit;
}

std::function<void(const char*)>& stepObserver() {
    static std::function<void(const char*)> observer = [](const char*) {};
    return observer;
}

} // namespace

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context) {
    // The steps wait for plugins and the database worker, so they run as a task; the engine
    // draws nothing (and the host shows no window) until the root view arrives. The SQLite
    // library loads meanwhile, for the database step; the steps keep their order.
    solvane::sqlite_detail::loadSqliteApiInBackground();
    solvane::startGuarded(QStringLiteral("Start-up"), appMain(context));
    return 0;
}

QCoro::Task<> appMain(solvane::engine::AppContext* context) {
    try {
        // The UI binding is the engine's QApplication; the router reports the location of the
        // last pushed page as current (FFRouter::location), so there is no option to set.
        co_await initFirebase();
        stepObserver()("firebase");
        solvane::registerWindowsFunctions();
        stepObserver()("functions");
        co_await SQLiteManager::initialize();
        stepObserver()("database");
        co_await FlutterFlowTheme::initialize();
        stepObserver()("theme");
        co_await FFLocalizations::initialize();
        stepObserver()("languages");
        FFAppState& appState = FFAppState::instance();
        co_await appState.initializePersistedState();
        stepObserver()("app state");
    } catch (...) {
        solvane::logLine(QStringLiteral("Start-up failed: ") + solvane::currentExceptionText());
        startFailureExit()(1);
        co_return;
    }
    context->setRootWidget(new MyAppState());
}

namespace solvane::app_testing {
void setStartFailureExit(std::function<void(int)> exit) {
    startFailureExit() = std::move(exit);
}
void setStartupStepObserver(std::function<void(const char*)> observer) {
    stepObserver() = observer ? std::move(observer) : [](const char*) {};
}
} // namespace solvane::app_testing
