/*
 * Keeps one process-wide App in a function-local slot and builds its Auth and Firestore clients
 * from shared options and settings. Firestore gets its ID tokens through a callback into the Auth
 * client, so Auth is built first. initializeDefault creates the app on the first call and hands
 * back that same instance afterwards.
 */
#include "firebase/app.h"

#include <QDir>
#include <QStandardPaths>

#include <stdexcept>

namespace solvane::firebase {

namespace {
std::unique_ptr<App>& defaultSlot() {
    static std::unique_ptr<App> app;
    return app;
}
} // namespace

QString AppSettings::defaultAuthPersistenceFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("firebase_auth_user.json"));
}

App::App(const FirebaseOptions& options, Settings settings)
    : m_options(options) {
    Auth::Settings auth;
    auth.options = options;
    auth.endpoints = settings.endpoints;
    auth.persistenceFile = settings.authPersistenceFile;
    auth.requestTimeout = settings.requestTimeout;
    m_auth = std::make_unique<Auth>(auth);

    Firestore::Settings store;
    store.options = options;
    store.endpoints = settings.endpoints;
    store.pollInterval = settings.pollInterval;
    store.requestTimeout = settings.requestTimeout;
    // The callback holds a raw Auth pointer. m_auth is declared before m_firestore, so Firestore
    // is destroyed first and never outlives the client it calls.
    Auth* authClient = m_auth.get();
    store.idToken = [authClient]() -> QCoro::Task<QString> {
        QString token = co_await authClient->getIdToken(false);
        co_return token;
    };
    m_firestore = std::make_unique<Firestore>(store);
}

App::~App() = default;

App& App::initializeDefault(const FirebaseOptions& options, Settings settings) {
    auto& slot = defaultSlot();
    if (slot) {
        const FirebaseOptions& o = slot->m_options;
        // Only these three fields are compared. Other options, and the settings passed to a later
        // call, are ignored.
        if (o.apiKey != options.apiKey || o.projectId != options.projectId || o.appId != options.appId) {
            throw std::logic_error("the default Firebase app was initialised with other options");
        }
        return *slot;
    }
    slot.reset(new App(options, std::move(settings)));
    return *slot;
}

App* App::defaultApp() {
    return defaultSlot().get();
}

void App::resetDefaultForTests() {
    defaultSlot().reset();
}

} // namespace solvane::firebase
