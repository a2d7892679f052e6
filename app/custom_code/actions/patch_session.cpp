/*
 * Merges the given fields into one workspace window and stores the whole list back in a single
 * app-state update, but only while sendNumber still equals sendSequence.
 */
#include "custom_code/actions/patch_session.h"

#include "app_state.h"
#include "custom_code/functions/workspace_records.h"

void patchSession(int sendNumber, int index, const QVariantMap& fields) {
    if (sendNumber != sendSequence) {
        return;
    }
    FFAppState& state = FFAppState::instance();
    // Works on a copy of the list, so the app state changes only inside update().
    QList<WorkspaceWindow> windows = state.workspaceWindows;
    if (index < 0 || index >= windows.size()) {
        return;
    }
    WorkspaceWindow patched = windows.at(index);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        patched.insert(it.key(), it.value());
    }
    windows[index] = std::move(patched);
    state.update([&state, &windows] { state.workspaceWindows = std::move(windows); });
}
