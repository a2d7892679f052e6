/*
 * Sends app initialisation to the Firebase core plugin over the application's messenger and
 * remembers which project the default app uses. initializeApp packs the options into a text map
 * and awaits the plugin's reply through invoke. Only a successful reply overwrites the stored
 * project id that projectId and documentsRoot read, so until then both report the build-time
 * project.
 */
#include "plugins/firebase_core/firebase_core_client.h"

#include "solvane_build_config.h"

#include <stdexcept>

namespace solvane::plugins {

namespace {
// A function-local static, so the project id starts from the build setting on first use and then
// holds whatever the last successful initializeApp stored.
QString& currentProject() {
    static QString project = QString::fromUtf8(solvane::build::kFirebaseProjectId);
    return project;
}
} // namespace

// Built outside the coroutine: g++ 12 miscompiles initializer lists inside them.
engine::EncodableValue optionsArgs(const FirebaseAppOptions& options) {
    // Each of the six fields goes as UTF-8 text under its key, empty ones included; the core
    // plugin refuses an empty apiKey or projectId.
    engine::EncodableMap args{
        {engine::EncodableValue("apiKey"), engine::EncodableValue(options.apiKey.toStdString())},
        {engine::EncodableValue("appId"), engine::EncodableValue(options.appId.toStdString())},
        {engine::EncodableValue("messagingSenderId"),
         engine::EncodableValue(options.messagingSenderId.toStdString())},
        {engine::EncodableValue("projectId"), engine::EncodableValue(options.projectId.toStdString())},
        {engine::EncodableValue("authDomain"), engine::EncodableValue(options.authDomain.toStdString())},
        {engine::EncodableValue("storageBucket"),
         engine::EncodableValue(options.storageBucket.toStdString())}};
    return engine::EncodableValue(std::move(args));
}

QCoro::Task<engine::MethodReply> FirebaseCoreClient::invoke(std::string method,
                                                            engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirebaseCoreChannel, std::move(method),
                              std::move(arguments));
}

QCoro::Task<void> FirebaseCoreClient::initializeApp(FirebaseAppOptions options) {
    // Awaited before the stored project is touched, so a refused call leaves the previous project
    // id in place.
    const engine::MethodReply reply = co_await invoke("initializeApp", optionsArgs(options));
    if (!reply.ok()) {
        // A NotImplemented reply gets a message naming the unregistered plugin; any other failure
        // joins the plugin's code and message, e.g. "invalid-options: The Firebase options need an
        // API key and a project id."
        throw std::runtime_error("Firebase initialisation failed: " +
                                 (reply.kind == engine::MethodReply::Kind::NotImplemented
                                      ? std::string("the Firebase core plugin is not registered")
                                      : reply.code + ": " + reply.message));
    }
    currentProject() = options.projectId;
}

QString FirebaseCoreClient::projectId() {
    return currentProject();
}

QString FirebaseCoreClient::documentsRoot() {
    // With project "demo" this gives "projects/demo/databases/(default)/documents"; the result
    // changes once initializeApp succeeds with another project.
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(currentProject());
}

} // namespace solvane::plugins
