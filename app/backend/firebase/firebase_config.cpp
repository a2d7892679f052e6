/*
 * Builds the Firebase app options from the build settings and initialises the default app with
 * them.
 */
#include "backend/firebase/firebase_config.h"

#include "solvane_build_config.h"

solvane::plugins::FirebaseAppOptions firebaseOptions() {
    namespace b = solvane::build;
    // The six values fill FirebaseAppOptions by position, so their order must follow its fields.
    return {QString::fromUtf8(b::kFirebaseApiKey),     QString::fromUtf8(b::kFirebaseAppId),
            QString::fromUtf8(b::kFirebaseSenderId),   QString::fromUtf8(b::kFirebaseProjectId),
            QString::fromUtf8(b::kFirebaseAuthDomain), QString::fromUtf8(b::kFirebaseStorageBucket)};
}

QCoro::Task<void> initFirebase() {
    const solvane::plugins::FirebaseAppOptions options = firebaseOptions();
    co_await solvane::plugins::FirebaseCoreClient::initializeApp(options);
}
