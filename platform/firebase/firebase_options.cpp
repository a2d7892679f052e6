/*
 * Builds the Firebase project options from constants compiled into the build, and picks the REST
 * base addresses for Auth and Firestore. Addresses start from the production hosts, and the
 * emulator form replaces them for each service whose emulator host:port is given.
 */
#include "firebase/firebase_options.h"

#include "solvane_build_config.h"

namespace solvane::firebase {

FirebaseOptions FirebaseOptions::fromBuildSettings() {
    namespace b = solvane::build;
    return FirebaseOptions{
        QString::fromUtf8(b::kFirebaseApiKey),     QString::fromUtf8(b::kFirebaseAppId),
        QString::fromUtf8(b::kFirebaseSenderId),   QString::fromUtf8(b::kFirebaseProjectId),
        QString::fromUtf8(b::kFirebaseAuthDomain), QString::fromUtf8(b::kFirebaseStorageBucket)};
}

QString FirebaseOptions::describe() const {
    // The API key's value never enters the text; only whether it is empty is shown.
    return QStringLiteral(
               "projectId=%1 appId=%2 messagingSenderId=%3 authDomain=%4 storageBucket=%5 apiKey=%6")
        .arg(projectId, appId, messagingSenderId, authDomain, storageBucket,
             apiKey.isEmpty() ? QStringLiteral("(missing)") : QStringLiteral("(set)"));
}

Endpoints Endpoints::production() {
    return Endpoints{QStringLiteral("https://identitytoolkit.googleapis.com/v1"),
                     QStringLiteral("https://securetoken.googleapis.com/v1/token"),
                     QStringLiteral("https://firestore.googleapis.com/v1"), false, false};
}

// Each service switches on its own. With authHostPort "localhost:9099" and an empty
// firestoreHostPort, both auth addresses become plain-http emulator URLs and authEmulator is true,
// while firestore keeps its production address.
Endpoints Endpoints::forEmulators(const QString& authHostPort, const QString& firestoreHostPort) {
    Endpoints e = production();
    if (!authHostPort.isEmpty()) {
        e.identityToolkit = QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(authHostPort);
        e.secureToken = QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(authHostPort);
        e.authEmulator = true;
    }
    if (!firestoreHostPort.isEmpty()) {
        e.firestore = QStringLiteral("http://%1/v1").arg(firestoreHostPort);
        e.firestoreEmulator = true;
    }
    return e;
}

Endpoints Endpoints::fromEnvironment() {
    // Trimming makes a variable that holds only whitespace count as unset, leaving that service on
    // production.
    return forEmulators(qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST").trimmed(),
                        qEnvironmentVariable("FIRESTORE_EMULATOR_HOST").trimmed());
}

} // namespace solvane::firebase
