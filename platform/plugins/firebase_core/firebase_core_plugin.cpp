/*
 * Answers initializeApp on the core channel by building firebase::FirebaseOptions from the
 * argument map and initialising the default app with them. Missing or non-text members become
 * empty strings, and an empty API key or project id is refused before anything is initialised. Any
 * other method answers not implemented.
 */
#include "plugins/firebase_core/firebase_core_plugin.h"

#include "engine/method_channel.h"
#include "firebase/app.h"
#include "plugins/firebase_core/firebase_core_client.h"
#include "plugins/firestore/firestore_channel_codec.h"

namespace solvane::plugins {

namespace {

// Absent keys and non-text values both come back as empty text, so the emptiness check below
// covers missing arguments too.
QString arg(const engine::EncodableValue& args, const char* key) {
    return QString::fromStdString(channel_json::textArg(args, key));
}

} // namespace

void RegisterFirebaseCorePlugin(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), kFirebaseCoreChannel)
        .setMethodCallHandler([](const engine::MethodCall& call,
                                 std::unique_ptr<engine::MethodResult> result) {
            if (call.method != "initializeApp") {
                result->notImplemented();
                return;
            }
            firebase::FirebaseOptions options;
            options.apiKey = arg(call.arguments, "apiKey");
            options.appId = arg(call.arguments, "appId");
            options.messagingSenderId = arg(call.arguments, "messagingSenderId");
            options.projectId = arg(call.arguments, "projectId");
            options.authDomain = arg(call.arguments, "authDomain");
            options.storageBucket = arg(call.arguments, "storageBucket");
            if (options.apiKey.isEmpty() || options.projectId.isEmpty()) {
                result->error("invalid-options", "The Firebase options need an API key and a project id.");
                return;
            }
            try {
                firebase::App& app = firebase::App::initializeDefault(options);
                // The reply always names the app "[DEFAULT]" and carries the project id that the
                // app reports rather than the requested one.
                result->success(engine::EncodableMap{
                    {engine::EncodableValue("name"), engine::EncodableValue("[DEFAULT]")},
                    {engine::EncodableValue("projectId"),
                     engine::EncodableValue(app.options().projectId.toStdString())}});
            } catch (const std::exception& e) {
                // Every exception from initialisation is reported under this one code, whatever
                // its cause.
                result->error("duplicate-app", e.what());
            }
        });
}

} // namespace solvane::plugins
