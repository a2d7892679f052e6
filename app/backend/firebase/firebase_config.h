#pragma once
// The Firebase project options of this build and the start-up step that initialises the
// default app with them.

#include "plugins/firebase_core/firebase_core_client.h"

#include <qcoro/qcorotask.h>

// The six options from the build settings (the API key is a secret: never logged or shown).
solvane::plugins::FirebaseAppOptions firebaseOptions();

// Initialises the default Firebase app; an error (no plugin, refused options) reaches the
// caller, so a start without Firebase ends there.
QCoro::Task<void> initFirebase();
