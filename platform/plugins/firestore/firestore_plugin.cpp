/*
 * Serves the Firestore channel on the host. It checks that the method is known and that a default
 * app exists. It then either runs a one-shot document call against app->firestore() or opens a
 * dedicated event channel that watches one document. One-shot calls run as coroutines that answer
 * through a shared MethodResult, mapping FirestoreError codes to channel errors and other
 * exceptions to "internal". Each stream channel starts a watch on listen, stops it on cancel and
 * then removes itself on a later event-loop turn.
 */
#include "plugins/firestore/firestore_plugin.h"

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "firebase/app.h"
#include "plugins/firestore/firestore_channel_codec.h"
#include "plugins/firestore/firestore_client.h"

#include <QTimer>

#include <memory>
#include <set>

namespace solvane::plugins {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// data is sent even for a missing document; the client ignores it when exists is false.
EncodableValue snapshotValue(const firebase::DocumentSnapshot& snapshot, const QString& root) {
    return EncodableMap{
        {EncodableValue("path"), EncodableValue(snapshot.path.toStdString())},
        {EncodableValue("exists"), EncodableValue(snapshot.exists)},
        {EncodableValue("data"), channel_json::toEncodable(firebase::fieldsToRest(snapshot.data, root))}};
}

// A missing data member gives an empty field map rather than an error; malformed REST input
// becomes an "invalid-argument" FirestoreError, which run reports under that code.
firebase::ValueMap dataArg(const EncodableValue& args, const QString& root) {
    const EncodableValue* data = channel_json::memberArg(args, "data");
    if (!data) {
        return {};
    }
    try {
        return firebase::fieldsFromRest(channel_json::toJson(*data), root);
    } catch (const std::exception& e) {
        throw firebase::FirestoreError(QStringLiteral("invalid-argument"), QString::fromUtf8(e.what()));
    }
}

// call is taken by value and result by shared pointer, so both outlive the handler that started
// the coroutine and stay valid across each co_await.
QCoro::Task<void> run(firebase::Firestore* db, engine::MethodCall call,
                      std::shared_ptr<engine::MethodResult> result) {
    try {
        const QString root = db->documentsRoot();
        // A missing or non-text path is passed on as empty text.
        const QString path = QString::fromStdString(channel_json::textArg(call.arguments, "path"));
        const std::string& m = call.method;
        if (m == "get") {
            result->success(snapshotValue(co_await db->get(path), root));
        } else if (m == "set") {
            co_await db->set(path, dataArg(call.arguments, root));
            result->success();
        } else if (m == "create") {
            co_await db->create(path, dataArg(call.arguments, root));
            result->success();
        } else if (m == "update") {
            co_await db->update(path, dataArg(call.arguments, root));
            result->success();
        } else {
            // Only reached for a method other than these four; the registered handler already
            // answers unknown methods and handles openDocumentStream itself.
            result->notImplemented();
        }
    } catch (const firebase::FirestoreError& e) {
        // Caught before std::exception, so Firestore errors such as dataArg's "invalid-argument"
        // keep their own code instead of becoming "internal".
        result->error(e.code().toStdString(), e.message().toStdString());
    } catch (const std::exception& e) {
        result->error("internal", e.what());
    }
}

// A document stream gets a channel of its own, so that any number of them run at once.
std::string openDocumentChannel(engine::BinaryMessenger* messenger, firebase::Firestore* db,
                                const QString& path) {
    // Every stream gets a fresh name, the first being "solvane/firestore/document/1", and no name
    // is handed out twice while the process runs.
    static quint64 next = 1;
    const std::string name = std::string(kFirestoreDocumentChannelPrefix) + std::to_string(next++);
    // Shared by the listen and cancel handlers; 0 means that no watch is active.
    auto watchId = std::make_shared<quint64>(0);
    engine::StreamHandler handler;
    handler.onListen =
        [db, path, watchId](const EncodableValue&,
                            std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
        // A repeated listen replaces the earlier watch instead of adding a second one.
        if (*watchId) {
            db->unwatch(*watchId);
        }
        const QString root = db->documentsRoot();
        *watchId = db->watch(
            path,
            [sink, root](const firebase::DocumentSnapshot& snapshot) {
                // Snapshots and errors are dropped once the sink is no longer active.
                if (sink->active()) {
                    sink->success(snapshotValue(snapshot, root));
                }
            },
            [sink](const firebase::FirestoreError& error) {
                if (sink->active()) {
                    sink->error(error.code().toStdString(), error.message().toStdString());
                }
            });
        return std::nullopt;
    };
    handler.onCancel = [db, watchId, messenger,
                        name](const EncodableValue&) -> std::optional<engine::MethodError> {
        // Resetting to 0 makes a later listen skip the unwatch.
        if (*watchId) {
            db->unwatch(*watchId);
            *watchId = 0;
        }
        // The channel served this one stream; it goes with it, later (not from inside its own
        // handler) and only while the Firestore client lives (its life bounds the messenger's).
        QTimer::singleShot(
            0, db, [messenger, name] { engine::EventChannel(*messenger, name).setStreamHandler({}); });
        return std::nullopt;
    };
    // The handler is registered before the name is returned, so the client can listen as soon as
    // it receives the name.
    engine::EventChannel(*messenger, name).setStreamHandler(std::move(handler));
    return name;
}

} // namespace

void RegisterFirestorePlugin(engine::PluginRegistrar* registrar) {
    engine::BinaryMessenger* messenger = &registrar->messenger();
    engine::MethodChannel(*messenger, kFirestoreChannel)
        .setMethodCallHandler([messenger](const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> result) {
            // Unknown methods are answered before the app check, so they never get
            // "failed-precondition".
            static const std::set<std::string> known{"get", "set", "create", "update", "openDocumentStream"};
            if (!known.count(call.method)) {
                result->notImplemented();
                return;
            }
            // Checked on every call, since the default app exists only after initializeApp has
            // succeeded on the core channel.
            firebase::App* app = firebase::App::defaultApp();
            if (!app) {
                result->error("failed-precondition", "Firebase has not been initialised.");
                return;
            }
            if (call.method == "openDocumentStream") {
                const QString path = QString::fromStdString(channel_json::textArg(call.arguments, "path"));
                // The path is checked before any channel is created, so an invalid path leaves no
                // channel behind.
                if (!firebase::Firestore::isDocumentPath(path)) {
                    result->error("invalid-argument", "Not a document path: " + path.toStdString());
                    return;
                }
                result->success(EncodableValue(openDocumentChannel(messenger, &app->firestore(), path)));
                return;
            }
            // The unique result becomes shared so the coroutine can hold it across suspensions;
            // the returned Task is not kept.
            run(&app->firestore(), call, std::shared_ptr<engine::MethodResult>(std::move(result)));
        });
}

} // namespace solvane::plugins
