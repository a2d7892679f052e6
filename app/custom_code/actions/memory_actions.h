#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

// The memory switch and the text about the user: row 1 of user_memory in the open local
// database, mirrored into FFAppState's memoryEnabled and aboutMe.

// Reads row 1 and sets memoryEnabled (true only when enabled is 1) and aboutMe in one
// FFAppState::update. On an error logs "loadUserMemory failed: ..." and leaves the app state.
QCoro::Task<void> loadUserMemory();
// Stores the switch and the trimmed text, then mirrors both in one FFAppState::update. On an
// error logs "saveUserMemory failed: ..." and leaves the app state. Returns whether it stored.
QCoro::Task<bool> saveUserMemory(bool enabled, QString aboutMe);
// Stores the switch only. Catches nothing: an error reaches the caller. The caller has already
// set memoryEnabled itself.
QCoro::Task<void> setMemoryEnabled(bool enabled);
