#pragma once
// The Firebase project options and the addresses of the Auth and Firestore REST services.

#include <QString>
#include <QUrl>

namespace solvane::firebase {

struct FirebaseOptions {
    QString apiKey; // secret: never logged or shown
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;

    static FirebaseOptions fromBuildSettings();
    // A line for logs: every option but the API key, which is only said to be present.
    QString describe() const;
};

// Where the REST calls go. Production addresses by default; the Firebase SDKs' emulator
// variables (FIREBASE_AUTH_EMULATOR_HOST, FIRESTORE_EMULATOR_HOST, "host:port") switch to
// the emulator URL forms.
struct Endpoints {
    QString identityToolkit; // ends before "/accounts:…"
    QString secureToken;     // the full token-refresh address
    QString firestore;       // ends before "/projects/…"
    bool authEmulator = false;
    bool firestoreEmulator = false;

    static Endpoints production();
    static Endpoints fromEnvironment();
    static Endpoints forEmulators(const QString& authHostPort, const QString& firestoreHostPort);
};

} // namespace solvane::firebase
