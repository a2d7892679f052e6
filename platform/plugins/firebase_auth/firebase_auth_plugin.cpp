/*
 * Serves the Firebase Authentication method channel and its two event channels on the host. A
 * method call is checked against the known names, needs the default Firebase app, and then runs as
 * a coroutine that awaits the matching firebase::Auth call and encodes any user as the map the
 * client's userFrom reads. Auth errors keep their code and message; other exceptions become
 * internal-error. Each event channel sends the current user when it is listened to, then one event
 * per emission of its Auth signal, with one connection per channel kept in a static StreamState.
 */
#include "plugins/firebase_auth/firebase_auth_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "firebase/app.h"
#include "plugins/firebase_auth/firebase_auth_client.h"
#include "plugins/firestore/firestore_channel_codec.h"

#include <QObject>

#include <memory>
#include <set>

namespace solvane::plugins {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

EncodableValue text(const QString& s) {
    return EncodableValue(s.toStdString());
}

// No user encodes as a null value. Every text field is sent even when it is empty, and the client
// treats empty as none.
EncodableValue userValue(const std::optional<firebase::UserInfo>& user) {
    if (!user) {
        return {};
    }
    engine::EncodableList providers;
    for (const auto& p : user->providerData) {
        providers.push_back(EncodableMap{{EncodableValue("providerId"), text(p.providerId)},
                                         {EncodableValue("uid"), text(p.uid)},
                                         {EncodableValue("email"), text(p.email)},
                                         {EncodableValue("displayName"), text(p.displayName)},
                                         {EncodableValue("photoUrl"), text(p.photoUrl)},
                                         {EncodableValue("phoneNumber"), text(p.phoneNumber)}});
    }
    return EncodableMap{{EncodableValue("uid"), text(user->uid)},
                        {EncodableValue("email"), text(user->email)},
                        {EncodableValue("displayName"), text(user->displayName)},
                        {EncodableValue("photoUrl"), text(user->photoUrl)},
                        {EncodableValue("phoneNumber"), text(user->phoneNumber)},
                        {EncodableValue("emailVerified"), EncodableValue(user->emailVerified)},
                        {EncodableValue("providerData"), EncodableValue(std::move(providers))}};
}

// Reads a text argument through the Firestore channel helper, so both plugins decode arguments the
// same way.
QString arg(const EncodableValue& args, const char* key) {
    return QString::fromStdString(channel_json::textArg(args, key));
}

// The call is taken by value and the result as a shared_ptr so both stay alive across the
// co_awaits after the handler has returned.
QCoro::Task<void> run(firebase::Auth* auth, engine::MethodCall call,
                      std::shared_ptr<engine::MethodResult> result) {
    // Exceptions from any branch, before or after a co_await, end in an error reply, so a failed
    // Auth call still answers the caller.
    try {
        const std::string& m = call.method;
        if (m == "signInWithEmailAndPassword") {
            const auto user = co_await auth->signInWithEmailAndPassword(arg(call.arguments, "email"),
                                                                        arg(call.arguments, "password"));
            result->success(userValue(user));
        } else if (m == "createUserWithEmailAndPassword") {
            const auto user = co_await auth->createUserWithEmailAndPassword(arg(call.arguments, "email"),
                                                                            arg(call.arguments, "password"));
            result->success(userValue(user));
        } else if (m == "sendPasswordResetEmail") {
            co_await auth->sendPasswordResetEmail(arg(call.arguments, "email"));
            result->success();
        } else if (m == "sendEmailVerification") {
            co_await auth->sendEmailVerification();
            result->success();
        } else if (m == "reload") {
            result->success(userValue(co_await auth->reload()));
        } else if (m == "getIdToken") {
            // forceRefresh is false when it is missing or is not a bool.
            bool force = false;
            if (const auto* f = channel_json::memberArg(call.arguments, "forceRefresh")) {
                force = f->is<bool>() && f->as<bool>();
            }
            const QString token = co_await auth->getIdToken(force);
            // An empty token is sent as null, and the client turns that back into an empty
            // QString.
            result->success(token.isEmpty() ? EncodableValue() : text(token));
        } else if (m == "currentUser") {
            // Answered from Auth's current state without awaiting anything.
            result->success(userValue(auth->currentUser()));
        } else if (m == "signOut") {
            // signOut is not awaited; the success reply is sent as soon as it returns.
            auth->signOut();
            result->success();
        } else {
            result->notImplemented();
        }
    } catch (const firebase::AuthError& e) {
        // The Auth error code is passed through unchanged, so the client's FirebaseAuthException
        // carries it, e.g. "invalid-credential".
        result->error(e.code().toStdString(), e.message().toStdString());
    } catch (const std::exception& e) {
        result->error("internal-error", e.what());
    }
}

// One running stream per channel: the connection that feeds its sink.
struct StreamState {
    // Kept so a new listen or a cancel can disconnect the previous signal connection.
    QMetaObject::Connection connection;
};

// The state pointer is captured raw, so it must outlive the handler; the registration passes
// statics.
engine::StreamHandler userStream(StreamState* state, void (firebase::Auth::*signal)()) {
    engine::StreamHandler handler;
    handler.onListen =
        [state, signal](const EncodableValue&,
                        std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
        firebase::App* app = firebase::App::defaultApp();
        if (!app) {
            // Listening before Firebase is initialised fails the subscription instead of sending a
            // null user.
            return engine::MethodError{"no-app", "Firebase has not been initialised.", {}};
        }
        firebase::Auth* auth = &app->auth();
        // A second listen drops the old connection first, so only the newest sink receives events.
        QObject::disconnect(state->connection);
        // The current state first, then one event per change.
        sink->success(userValue(auth->currentUser()));
        // With auth as the context object, Qt drops the connection when auth is destroyed.
        state->connection = QObject::connect(auth, signal, auth, [auth, sink] {
            // Events stop once the sink is inactive, even while the connection is still up.
            if (sink->active()) {
                sink->success(userValue(auth->currentUser()));
            }
        });
        return std::nullopt;
    };
    handler.onCancel = [state](const EncodableValue&) -> std::optional<engine::MethodError> {
        QObject::disconnect(state->connection);
        return std::nullopt;
    };
    return handler;
}

} // namespace

void RegisterFirebaseAuthPlugin(engine::PluginRegistrar* registrar) {
    engine::BinaryMessenger& messenger = registrar->messenger();
    engine::MethodChannel(messenger, kFirebaseAuthChannel)
        .setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                // Unknown methods answer not implemented before the app check, so they never
                // report no-app.
                static const std::set<std::string> known{"signInWithEmailAndPassword",
                                                         "createUserWithEmailAndPassword",
                                                         "sendPasswordResetEmail",
                                                         "sendEmailVerification",
                                                         "reload",
                                                         "getIdToken",
                                                         "currentUser",
                                                         "signOut"};
                if (!known.count(call.method)) {
                    result->notImplemented();
                    return;
                }
                // The app is looked up on each call, so calls made before initialisation fail with
                // no-app and later ones go through.
                firebase::App* app = firebase::App::defaultApp();
                if (!app) {
                    result->error("no-app", "Firebase has not been initialised.");
                    return;
                }
                run(&app->auth(), call, std::shared_ptr<engine::MethodResult>(std::move(result)));
            });
    // Statics keep the StreamState pointers captured by the stream handlers valid after this
    // function returns.
    static StreamState authState;
    static StreamState idToken;
    engine::EventChannel(messenger, kFirebaseAuthStateChannel)
        .setStreamHandler(userStream(&authState, &firebase::Auth::authStateChanged));
    engine::EventChannel(messenger, kFirebaseIdTokenChannel)
        .setStreamHandler(userStream(&idToken, &firebase::Auth::idTokenChanged));
}

} // namespace solvane::plugins
