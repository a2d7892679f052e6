/*
 * Fetches the backend's list of model ids, keeps the non-empty ones and stores them in the app
 * state in one update, returning how many were stored.
 */
#include "custom_code/actions/model_slots.h"

#include "app_state.h"
#include "backend/custom_cloud_functions/backend_functions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"

namespace solvane {

QCoro::Task<int> loadHonestZdrModelIds() {
    QStringList ids;
    try {
        if (auto list = co_await backend_functions::getZdrModels()) {
            for (const QString& id : *list) {
                if (!id.isEmpty()) {
                    ids.append(id);
                }
            }
        }
    } catch (...) {
        // A failure partway through the loop must not store a partial list, so the ids already
        // collected are dropped.
        ids.clear();
        logLine(QLatin1String("SOLVANE zdr: getZdrModels failed, showing all red: ") +
                currentExceptionText());
    }
    FFAppState& state = FFAppState::instance();
    state.update([&] { state.zdrModelIds = ids; });
    co_return int(ids.size());
}

} // namespace solvane
