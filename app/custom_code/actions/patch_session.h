#pragma once

#include <QVariantMap>

// Replaces the window at index with a copy that carries the given fields, in one app-state
// update. Does nothing when a newer send owns the windows or the index is outside the list.
void patchSession(int sendNumber, int index, const QVariantMap& fields);
