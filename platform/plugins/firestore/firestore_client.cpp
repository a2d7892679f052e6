/*
 * Carries Firestore reads, writes and document streams from the application to the Firestore
 * plugin over the application's messenger. Each call packs its path, and for writes the fields in
 * REST form, then goes through call(), which turns NotImplemented and Error replies into
 * FirestoreException. Snapshots are read back with snapshotFrom. DocumentStream first asks the
 * plugin to open a per-document event channel and then listens on the name it gets back. Its
 * shared State carries an alive flag that keeps callbacks from running once the stream is
 * destroyed.
 */
#include "plugins/firestore/firestore_client.h"

#include "plugins/firebase_core/firebase_core_client.h"
#include "plugins/firestore/firestore_channel_codec.h"

#include <QRandomGenerator>

namespace solvane::plugins {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// A reply or event that is not a map is an "internal" error; otherwise missing members fall back
// to an empty path and exists false.
FirestoreSnapshot snapshotFrom(const EncodableValue& value) {
    const auto* map = value.getIf<EncodableMap>();
    if (!map) {
        throw FirestoreException(QStringLiteral("internal"),
                                 QStringLiteral("The snapshot could not be read."));
    }
    FirestoreSnapshot snapshot;
    snapshot.path = QString::fromStdString(channel_json::textArg(value, "path"));
    if (const auto* exists = channel_json::memberArg(value, "exists"); exists && exists->is<bool>()) {
        snapshot.exists = exists->as<bool>();
    }
    // data is decoded only when exists is true, so a missing document yields an empty map even
    // though the plugin always sends data; REST decoding failures become "internal"
    // FirestoreExceptions.
    if (const auto* data = channel_json::memberArg(value, "data"); data && snapshot.exists) {
        try {
            snapshot.data =
                firebase::fieldsFromRest(channel_json::toJson(*data), FirebaseCoreClient::documentsRoot());
        } catch (const std::exception& e) {
            throw FirestoreException(QStringLiteral("internal"), QString::fromUtf8(e.what()));
        }
    }
    return snapshot;
}

EncodableValue writeArgs(const QString& path, const FirestoreMap& data) {
    return EncodableMap{{EncodableValue("path"), EncodableValue(path.toStdString())},
                        {EncodableValue("data"), channel_json::toEncodable(firebase::fieldsToRest(
                                                     data, FirebaseCoreClient::documentsRoot()))}};
}

EncodableValue pathArgs(const QString& path) {
    return EncodableMap{{EncodableValue("path"), EncodableValue(path.toStdString())}};
}

// NotImplemented becomes code "unimplemented" and Error keeps the plugin's code and message, so
// callers deal with FirestoreException alone; every other reply is returned as it came.
QCoro::Task<engine::MethodReply> call(std::string method, EncodableValue arguments) {
    engine::MethodReply reply = co_await FirestoreClient::invoke(std::move(method), std::move(arguments));
    if (reply.kind == engine::MethodReply::Kind::NotImplemented) {
        throw FirestoreException(QStringLiteral("unimplemented"),
                                 QStringLiteral("The Firestore plugin is not available."));
    }
    if (reply.kind == engine::MethodReply::Kind::Error) {
        throw FirestoreException(QString::fromStdString(reply.code), QString::fromStdString(reply.message));
    }
    co_return reply;
}

} // namespace

// what() reads "code: message", e.g. "permission-denied: …", while code() and message() keep the
// two parts apart.
FirestoreException::FirestoreException(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

QCoro::Task<engine::MethodReply> FirestoreClient::invoke(std::string method,
                                                         engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirestoreChannel, std::move(method),
                              std::move(arguments));
}

// When the plugin reports exists false, the result is a snapshot with empty data rather than an
// exception.
QCoro::Task<FirestoreSnapshot> FirestoreClient::get(QString path) {
    const auto reply = co_await call("get", pathArgs(path));
    co_return snapshotFrom(reply.result);
}

// set, create and update send identical arguments and differ only in the method name; the reply's
// result is discarded.
QCoro::Task<void> FirestoreClient::set(QString path, FirestoreMap data) {
    co_await call("set", writeArgs(path, data));
}

QCoro::Task<void> FirestoreClient::create(QString path, FirestoreMap data) {
    co_await call("create", writeArgs(path, data));
}

QCoro::Task<void> FirestoreClient::update(QString path, FirestoreMap data) {
    co_await call("update", writeArgs(path, data));
}

// Twenty characters, each drawn with QRandomGenerator::system(); bounded(62) yields 0 to 61,
// exactly the indices of the 62 letters and digits, leaving out the terminating NUL.
QString FirestoreClient::autoId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i) {
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    }
    return id;
}

// Shared by the stream object and the opening coroutine, and held only weakly by the listener's
// callbacks; the destructor clears alive, and each callback checks it before calling out.
struct DocumentStream::State {
    bool alive = true;
    OnSnapshot onSnapshot;
    OnError onError;
    std::unique_ptr<engine::EventChannelListener> listener;
};

// The coroutine receives its own strong reference to State and a copy of the path, so its later
// steps do not depend on this object still existing.
DocumentStream::DocumentStream(QString path, OnSnapshot onSnapshot, OnError onError)
    : m_path(std::move(path))
    , m_state(std::make_shared<State>()) {
    m_state->onSnapshot = std::move(onSnapshot);
    m_state->onError = std::move(onError);
    // The plugin opens a channel for this stream; listening starts once its name is known.
    [](std::shared_ptr<State> state, QString docPath) -> QCoro::Task<void> {
        engine::MethodReply reply = co_await FirestoreClient::invoke("openDocumentStream", pathArgs(docPath));
        // The stream may have been destroyed while the open call was pending; then nothing is
        // listened to and no callback runs.
        if (!state->alive) {
            co_return;
        }
        const auto* name = reply.result.getIf<std::string>();
        // Any failure other than an Error reply, including a success whose result is not a text
        // name, is reported as "unimplemented".
        if (!reply.ok() || !name) {
            const QString code = reply.kind == engine::MethodReply::Kind::Error
                                     ? QString::fromStdString(reply.code)
                                     : QStringLiteral("unimplemented");
            if (state->onError) {
                state->onError(FirestoreException(code, QString::fromStdString(reply.message)));
            }
            co_return;
        }
        // The listener is kept in State, so the destructor's reset or State's destruction ends the
        // subscription.
        state->listener = std::make_unique<engine::EventChannelListener>(engine::appMessenger(), *name);
        // The callbacks capture only a weak reference, so the listener stored in State cannot keep
        // State alive through them.
        std::weak_ptr<State> weak = state;
        state->listener->listen(
            {},
            [weak](const EncodableValue& event) {
                auto s = weak.lock();
                if (!s || !s->alive) {
                    return;
                }
                FirestoreSnapshot snapshot;
                try {
                    // A malformed event goes to onError and is skipped; later events are still
                    // delivered.
                    snapshot = snapshotFrom(event);
                } catch (const FirestoreException& e) {
                    if (s->onError) {
                        s->onError(e);
                    }
                    return;
                }
                if (s->onSnapshot) {
                    s->onSnapshot(snapshot);
                }
            },
            [weak](const engine::MethodError& error) {
                auto s = weak.lock();
                if (s && s->alive && s->onError) {
                    s->onError(FirestoreException(QString::fromStdString(error.code),
                                                  QString::fromStdString(error.message)));
                }
            });
    }(m_state, m_path);
}

// alive is cleared first, so a callback that runs afterwards sees the stream as gone even while
// the opening coroutine still holds State; then the listener is dropped.
DocumentStream::~DocumentStream() {
    m_state->alive = false;
    m_state->listener.reset();
}

} // namespace solvane::plugins
