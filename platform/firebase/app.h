#pragma once
// The default Firebase app of the process: its options and the Auth and Firestore clients
// built on them. The Firebase core plugin creates it; the Auth and Firestore plugins use it.

#include "firebase/auth.h"
#include "firebase/firebase_options.h"
#include "firebase/firestore.h"

#include <QString>

#include <chrono>
#include <memory>

namespace solvane::firebase {

struct AppSettings {
    Endpoints endpoints = Endpoints::fromEnvironment();
    // The remembered sign-in; by default in the application's config folder.
    QString authPersistenceFile = defaultAuthPersistenceFile();
    std::chrono::milliseconds pollInterval{2000};
    std::chrono::milliseconds requestTimeout{30000};

    static QString defaultAuthPersistenceFile();
};

class App {
public:
    using Settings = AppSettings;

    // Creates the default app, or returns the existing one when it was initialised already
    // (a second initialisation with other options is refused with std::logic_error).
    static App& initializeDefault(const FirebaseOptions& options, Settings settings = {});
    // nullptr before initialisation.
    static App* defaultApp();
    // Drops the default app (tests only).
    static void resetDefaultForTests();

    const FirebaseOptions& options() const { return m_options; }
    Auth& auth() { return *m_auth; }
    Firestore& firestore() { return *m_firestore; }

    ~App();

private:
    App(const FirebaseOptions& options, Settings settings);

    FirebaseOptions m_options;
    std::unique_ptr<Auth> m_auth;
    std::unique_ptr<Firestore> m_firestore;
};

} // namespace solvane::firebase
