#pragma once
// Cloud Firestore over the public REST v1 documents API: get, set (overwrite), create (only
// when missing), update (exactly the given fields, the document must exist), automatic ids
// and document snapshot streams. The streams poll: the current state first, then one
// snapshot per change, a snapshot without data while the document does not exist, an error
// event when reading fails, and this client's own writes at once (from the write's answer).

#include "firebase/firebase_options.h"
#include "firebase/firestore_value.h"

#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace solvane::network {
class Client;
}

namespace solvane::firebase {

struct DocumentSnapshot {
    QString path; // "users/abc"
    bool exists = false;
    ValueMap data; // empty when the document does not exist
};

// A Firestore failure with the SDK's code ("permission-denied", "not-found",
// "already-exists", "unavailable", "invalid-argument", "internal", ...).
class FirestoreError : public std::runtime_error {
public:
    FirestoreError(QString code, QString message);
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }

private:
    QString m_code;
    QString m_message;
};

class Firestore : public QObject {
    Q_OBJECT
public:
    struct Settings {
        FirebaseOptions options;
        Endpoints endpoints;
        // The signed-in user's ID token (empty: none); sent as the bearer of every call.
        std::function<QCoro::Task<QString>()> idToken;
        std::chrono::milliseconds pollInterval{2000};
        std::chrono::milliseconds requestTimeout{30000};
    };
    using SnapshotCallback = std::function<void(const DocumentSnapshot&)>;
    using ErrorCallback = std::function<void(const FirestoreError&)>;

    explicit Firestore(Settings settings, QObject* parent = nullptr);
    ~Firestore() override;

    // "projects/<p>/databases/(default)/documents"
    QString documentsRoot() const;

    QCoro::Task<DocumentSnapshot> get(QString path);
    QCoro::Task<void> set(QString path, ValueMap data);
    QCoro::Task<void> create(QString path, ValueMap data);
    // Keys may be dotted paths of nested fields; only those fields change.
    QCoro::Task<void> update(QString path, ValueMap data);
    static QString newDocumentId();
    static bool isDocumentPath(const QString& path);

    quint64 watch(const QString& path, SnapshotCallback onSnapshot, ErrorCallback onError);
    void unwatch(quint64 id);

private:
    struct Watch;
    QCoro::Task<nlohmann::json> call(QByteArray verb, QString url, QByteArray body, bool notFoundIsEmpty);
    QString documentUrl(const QString& path) const;
    DocumentSnapshot snapshotFromDocument(const QString& path, const nlohmann::json& document) const;
    void deliverLocalWrite(const DocumentSnapshot& snapshot);
    void deliver(quint64 id, const DocumentSnapshot& snapshot);
    void poll(quint64 id);

    Settings m_settings;
    network::Client* m_network;
    std::map<quint64, std::unique_ptr<Watch>> m_watches;
    quint64 m_nextWatchId = 1;
};

} // namespace solvane::firebase
