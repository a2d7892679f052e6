#pragma once
// Application side of Cloud Firestore: document reads and writes and document snapshot
// streams through the Firestore plugin, values in the client's typed form.

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "firebase/firestore_value.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace solvane::plugins {

inline constexpr char kFirestoreChannel[] = "solvane/firestore";
inline constexpr char kFirestoreDocumentChannelPrefix[] = "solvane/firestore/document/";

using FirestoreValue = firebase::Value;
using FirestoreMap = firebase::ValueMap;
using FirestoreList = firebase::ValueList;
using FirestoreTimestamp = firebase::Timestamp;
using FirestoreGeoPoint = firebase::GeoPoint;
using FirestoreReference = firebase::Reference;

struct FirestoreSnapshot {
    QString path;
    bool exists = false;
    FirestoreMap data; // empty when the document does not exist
};

// A Firestore error with the plugin's code ("permission-denied", "not-found", …).
class FirestoreException : public std::runtime_error {
public:
    FirestoreException(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

class FirestoreClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});

    static QCoro::Task<FirestoreSnapshot> get(QString path);
    // Writes the whole document.
    static QCoro::Task<void> set(QString path, FirestoreMap data);
    // Writes the document only when it does not exist yet ("already-exists" otherwise).
    static QCoro::Task<void> create(QString path, FirestoreMap data);
    // Changes exactly the given fields (dotted keys name nested fields); "not-found" when
    // the document does not exist.
    static QCoro::Task<void> update(QString path, FirestoreMap data);
    // A new random document id (as the SDK makes them, without asking the server).
    static QString autoId();
};

// The snapshot stream of one document: the current state first, then one snapshot per
// change; errors arrive at onError. Destroying the listener ends the stream; no callback runs
// after that.
class DocumentStream {
public:
    using OnSnapshot = std::function<void(const FirestoreSnapshot&)>;
    using OnError = std::function<void(const FirestoreException&)>;

    DocumentStream(QString path, OnSnapshot onSnapshot, OnError onError);
    ~DocumentStream();
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    const QString& path() const { return m_path; }

private:
    struct State;
    QString m_path;
    std::shared_ptr<State> m_state;
};

} // namespace solvane::plugins
