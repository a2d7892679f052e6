/*
 * Talks to Firestore's REST documents API. get, set, create and update each check the path and
 * build a document URL, then go through call, which attaches the ID token, runs the request with a
 * timeout and turns failures into a FirestoreError with an SDK-style code. Snapshot streams are
 * Watch records kept by id; a timer drives poll, which reads with get and hands the result to
 * deliver, and deliver drops repeats of the last delivered state. Writes pass the server's answer
 * straight to watches on the same path through deliverLocalWrite, and bump a counter so that a
 * poll started before the write discards its older read.
 */
#include "firebase/firestore.h"
#include "json/bounded_json.h"

#include "firebase/rest_call.h"
#include "network/http_request.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace solvane::firebase {

using nlohmann::json;

// One stream's state, owned by m_watches through unique_ptr, so erasing the entry also destroys
// its timer and callbacks.
struct Firestore::Watch {
    QString path;
    SnapshotCallback onSnapshot;
    ErrorCallback onError;
    QTimer timer;
    // Set while a read is in flight, so a timer tick that meets a slow read does not start a
    // second one.
    bool polling = false;
    bool delivered = false;   // the first state went out
    bool failing = false;     // the last read failed; its error went out once
    std::optional<json> last; // what was delivered last (fields, or null for "missing")
    quint64 localWrites = 0;  // bumped by each own write delivered, so older reads are dropped
};

namespace {

// Turns a REST status name into the SDK form: "PERMISSION_DENIED" becomes "permission-denied".
QString codeFromStatus(const std::string& status) {
    return QString::fromStdString(status).toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Used when the error body names no status; any status not listed, 500 included, maps to
// "internal".
QString codeFromHttp(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("invalid-argument");
    case 401:
        return QStringLiteral("unauthenticated");
    case 403:
        return QStringLiteral("permission-denied");
    case 404:
        return QStringLiteral("not-found");
    case 409:
        return QStringLiteral("already-exists");
    case 429:
        return QStringLiteral("resource-exhausted");
    case 503:
        return QStringLiteral("unavailable");
    case 504:
        return QStringLiteral("deadline-exceeded");
    default:
        return QStringLiteral("internal");
    }
}

// Codes that a later poll may get past: a watch keeps its timer running for these and ends for any
// other code.
bool isTransient(const QString& code) {
    return code == QLatin1String("unavailable") || code == QLatin1String("deadline-exceeded") ||
           code == QLatin1String("internal") || code == QLatin1String("resource-exhausted");
}

// Nested REST fields for an update whose keys may be dotted paths.
void insertAtPath(json& fields, const QStringList& segments, const json& value) {
    // Walks every segment but the last, descending into mapValue.fields and creating an empty map
    // wherever none exists, so keys "a.b" and "a.c" share one "a" map. Example: segments [a, b]
    // with value v give {a: {mapValue: {fields: {b: v}}}}.
    json* level = &fields;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        json& entry = (*level)[segments[i].toStdString()];
        // Anything already at this name that is not a map is replaced by an empty map.
        if (!entry.is_object() || !entry.contains("mapValue")) {
            entry = json{{"mapValue", {{"fields", json::object()}}}};
        }
        json& map = entry["mapValue"];
        if (!map.contains("fields")) {
            map["fields"] = json::object();
        }
        level = &map["fields"];
    }
    (*level)[segments.back().toStdString()] = value;
}

} // namespace

// what() carries "code: message", while code() and message() keep the two parts apart for callers.
FirestoreError::FirestoreError(QString code, QString message)
    : std::runtime_error((code + QStringLiteral(": ") + message).toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message)) {}

Firestore::Firestore(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_network(new network::Client(this)) {}

Firestore::~Firestore() {
    // A watch's poll still waiting for its read ends here: the watches go first, so the poll
    // that resumes with the network failure finds nothing left to report to.
    m_watches.clear();
    network::endRequests(*m_network);
}

QString Firestore::documentsRoot() const {
    return QStringLiteral("projects/%1/databases/(default)/documents").arg(m_settings.options.projectId);
}

// A document path has an even number of segments, as collection/document pairs: "users/abc"
// passes, while "users" and "users/abc/posts" fail. Empty, "." and ".." segments also fail, since
// URLs treat the last two as directory steps.
bool Firestore::isDocumentPath(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.size() < 2 || segments.size() % 2 != 0) {
        return false;
    }
    for (const QString& s : segments) {
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

// Twenty characters, each drawn from the 62 letters and digits with the system random generator.
// bounded(62) keeps the index below the array's trailing NUL.
QString Firestore::newDocumentId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 20; ++i) {
        id += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]);
    }
    return id;
}

// Each segment is percent-encoded on its own, so a space or '?' in an id stays part of the path
// while the slashes between segments stay literal.
QString Firestore::documentUrl(const QString& path) const {
    QStringList encoded;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        encoded << QString::fromUtf8(QUrl::toPercentEncoding(segment));
    }
    return m_settings.endpoints.firestore + QLatin1Char('/') + documentsRoot() + QLatin1Char('/') +
           encoded.join(QLatin1Char('/'));
}

// Only get passes notFoundIsEmpty: a 404 then returns a null json, which snapshotFromDocument
// reads as a missing document. Every write passes false, so a 404 throws "not-found" for them.
QCoro::Task<json> Firestore::call(QByteArray verb, QString url, QByteArray body, bool notFoundIsEmpty) {
    // StrictMode rejects malformed URL text instead of repairing it.
    network::Request request = network::request(QUrl(url, QUrl::StrictMode));
    request.setHeader("Content-Type", "application/json");
    QString token;
    if (m_settings.idToken) {
        try {
            // The token is fetched again for each call, so a refreshed or cleared token applies to
            // the next request.
            token = co_await m_settings.idToken();
        } catch (const std::exception&) {
            // The token could not be had (signed out meanwhile): the call goes without one
            // and the server decides.
        }
    }
    if (!token.isEmpty()) {
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
    }
    const RestReply reply = co_await restCall(*m_network, request, verb, body, m_settings.requestTimeout);
    // Transport failures are reported before any body is read, as deadline-exceeded or
    // unavailable; poll treats both as transient.
    if (reply.networkFailed) {
        if (reply.timedOut) {
            throw FirestoreError(QStringLiteral("deadline-exceeded"),
                                 QStringLiteral("The Firestore call timed out."));
        }
        throw FirestoreError(QStringLiteral("unavailable"),
                             QStringLiteral("The Firestore service is unavailable."));
    }
    const json parsed = json_limits::parse(reply.body.toStdString());
    // Only 200 counts as success; any other status, other 2xx codes included, goes to the error
    // path.
    if (reply.status == 200) {
        if (!parsed.is_object()) {
            throw FirestoreError(QStringLiteral("internal"),
                                 QStringLiteral("The Firestore answer could not be read."));
        }
        co_return parsed;
    }
    if (reply.status == 404 && notFoundIsEmpty) {
        co_return json();
    }
    // The HTTP status gives a first code, and a REST error body with status and message overrides
    // it. Example: 403 with status "PERMISSION_DENIED" gives "permission-denied" with the server's
    // message.
    QString code = codeFromHttp(reply.status);
    QString message = QStringLiteral("HTTP %1").arg(reply.status);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_object()) {
        const json& error = parsed["error"];
        if (error.contains("status") && error["status"].is_string()) {
            code = codeFromStatus(error["status"].get<std::string>());
        }
        if (error.contains("message") && error["message"].is_string()) {
            message = QString::fromStdString(error["message"].get<std::string>());
        }
    }
    throw FirestoreError(code, message);
}

// A null document means missing: exists stays false and data stays empty. Content the converter
// cannot read becomes an "internal" FirestoreError, so callers deal with one error type.
DocumentSnapshot Firestore::snapshotFromDocument(const QString& path, const json& document) const {
    DocumentSnapshot snapshot;
    snapshot.path = path;
    if (document.is_null()) {
        return snapshot;
    }
    snapshot.exists = true;
    try {
        snapshot.data = fieldsFromRest(document.value("fields", json::object()), documentsRoot());
    } catch (const ValueFormatError& e) {
        throw FirestoreError(QStringLiteral("internal"), QString::fromUtf8(e.what()));
    }
    return snapshot;
}

QCoro::Task<DocumentSnapshot> Firestore::get(QString path) {
    if (!isDocumentPath(path)) {
        throw FirestoreError(QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a document path: ") + path);
    }
    const json document = co_await call("GET", documentUrl(path), {}, true);
    co_return snapshotFromDocument(path, document);
}

// PATCH without an update mask replaces the whole document. The answer is the stored document,
// which goes at once to every watch on this path.
QCoro::Task<void> Firestore::set(QString path, ValueMap data) {
    if (!isDocumentPath(path)) {
        throw FirestoreError(QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a document path: ") + path);
    }
    json body = json::object();
    body["fields"] = fieldsToRest(data, documentsRoot());
    const json document =
        co_await call("PATCH", documentUrl(path), QByteArray::fromStdString(body.dump()), false);
    deliverLocalWrite(snapshotFromDocument(path, document));
}

QCoro::Task<void> Firestore::create(QString path, ValueMap data) {
    if (!isDocumentPath(path)) {
        throw FirestoreError(QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a document path: ") + path);
    }
    // The POST goes to the parent collection with the last segment as documentId: "users/abc"
    // posts to ".../users?documentId=abc".
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString url = documentUrl(path.left(cut)) + QStringLiteral("?documentId=") +
                        QString::fromUtf8(QUrl::toPercentEncoding(path.mid(cut + 1)));
    json body = json::object();
    body["fields"] = fieldsToRest(data, documentsRoot());
    const json document = co_await call("POST", url, QByteArray::fromStdString(body.dump()), false);
    deliverLocalWrite(snapshotFromDocument(path, document));
}

QCoro::Task<void> Firestore::update(QString path, ValueMap data) {
    if (!isDocumentPath(path)) {
        throw FirestoreError(QStringLiteral("invalid-argument"),
                             QStringLiteral("Not a document path: ") + path);
    }
    json fields = json::object();
    QString query;
    // Each key adds a nested field and an updateMask entry with its quoted path, so only those
    // fields change. Example: key "a.b" adds fields a.mapValue.fields.b and
    // updateMask.fieldPaths=a.b. The closing currentDocument.exists=true makes the server refuse a
    // missing document instead of creating it.
    for (const auto& [key, value] : data) {
        // Key order comes from ValueMap, and an empty key throws before anything is sent.
        if (key.isEmpty()) {
            throw FirestoreError(QStringLiteral("invalid-argument"), QStringLiteral("Empty field name"));
        }
        insertAtPath(fields, key.split(QLatin1Char('.')), valueToRest(value, documentsRoot()));
        query += QStringLiteral("updateMask.fieldPaths=") +
                 QString::fromUtf8(QUrl::toPercentEncoding(quoteFieldPath(key))) + QLatin1Char('&');
    }
    query += QStringLiteral("currentDocument.exists=true");
    json body = json::object();
    body["fields"] = fields;
    const json document = co_await call("PATCH", documentUrl(path) + QLatin1Char('?') + query,
                                        QByteArray::fromStdString(body.dump()), false);
    deliverLocalWrite(snapshotFromDocument(path, document));
}

quint64 Firestore::watch(const QString& path, SnapshotCallback onSnapshot, ErrorCallback onError) {
    // Ids come from a counter starting at 1 and are not reused, so a late read for an erased watch
    // cannot reach a newer one.
    const quint64 id = m_nextWatchId++;
    auto w = std::make_unique<Watch>();
    w->path = path;
    w->onSnapshot = std::move(onSnapshot);
    w->onError = std::move(onError);
    // The interval timer is only configured here; poll starts it after the first read returns.
    w->timer.setInterval(m_settings.pollInterval);
    // The connection ends when the Watch, and with it the timer, is destroyed.
    connect(&w->timer, &QTimer::timeout, this, [this, id] { poll(id); });
    m_watches.emplace(id, std::move(w));
    // The first read starts right away; the stream's first event is the current state.
    QTimer::singleShot(0, this, [this, id] { poll(id); });
    return id;
}

// Unknown ids are ignored. A read still in flight finds the id gone and delivers nothing.
void Firestore::unwatch(quint64 id) {
    m_watches.erase(id);
}

// Compares the snapshot in REST form with the last delivered state: after the first delivery an
// equal state is dropped, so each change goes out once. A missing document is held as null, so a
// stretch of absence yields one snapshot with exists false.
void Firestore::deliver(quint64 id, const DocumentSnapshot& snapshot) {
    auto it = m_watches.find(id);
    if (it == m_watches.end()) {
        return;
    }
    Watch& w = *it->second;
    // Any successful result ends an outage, so the next transient error is reported again.
    w.failing = false;
    const json state = snapshot.exists ? fieldsToRest(snapshot.data, documentsRoot()) : json();
    if (w.delivered && w.last && *w.last == state) {
        return;
    }
    w.delivered = true;
    w.last = state;
    const SnapshotCallback callback = w.onSnapshot; // the callback may end the watch
    callback(snapshot);
}

void Firestore::deliverLocalWrite(const DocumentSnapshot& snapshot) {
    // Ids are collected first because deliver runs callbacks that may call unwatch and erase
    // entries from the map being walked. The counter is bumped even when deliver then drops the
    // snapshot as unchanged.
    std::vector<quint64> ids;
    for (auto& [id, w] : m_watches) {
        if (w->path == snapshot.path) {
            ++w->localWrites;
            ids.push_back(id);
        }
    }
    for (quint64 id : ids) {
        deliver(id, snapshot);
    }
}

// The coroutine takes its values as parameters, which the coroutine frame keeps, instead of
// captures that would die with the temporary lambda. It holds a QPointer and the id rather than
// the Watch, because either may be gone when the read resumes. writesBefore records the
// local-write count when the read starts.
void Firestore::poll(quint64 id) {
    auto it = m_watches.find(id);
    if (it == m_watches.end() || it->second->polling) {
        return;
    }
    it->second->polling = true;
    [](QPointer<Firestore> self, quint64 watchId, QString path, quint64 writesBefore) -> QCoro::Task<void> {
        std::optional<DocumentSnapshot> snapshot;
        std::optional<FirestoreError> error;
        try {
            snapshot = co_await self->get(path);
        } catch (const FirestoreError& e) {
            error = e;
        } catch (const std::exception& e) {
            error = FirestoreError(QStringLiteral("internal"), QString::fromUtf8(e.what()));
        }
        // The Firestore may have been destroyed during the read; the QPointer is null then.
        if (!self) {
            co_return;
        }
        auto found = self->m_watches.find(watchId);
        if (found == self->m_watches.end()) {
            co_return;
        }
        Watch& w = *found->second;
        w.polling = false;
        // The first finished read starts the timer, so later ticks are counted from an answer.
        if (!w.timer.isActive()) {
            w.timer.start();
        }
        if (w.localWrites != writesBefore) {
            co_return; // an own write was delivered meanwhile; this read may predate it
        }
        if (snapshot) {
            self->deliver(watchId, *snapshot);
            co_return;
        }
        // A non-transient code such as permission-denied stops the timer, reports once and removes
        // the watch. Transient codes keep polling and report only the first failure of a run,
        // until a successful read clears failing. Example: unavailable, unavailable, then a good
        // read gives one error event.
        const bool transient = isTransient(error->code());
        if (!transient) {
            w.timer.stop(); // a refused read ends the stream, as the SDK's listeners end
        }
        if (w.failing && transient) {
            co_return; // one error event per outage
        }
        w.failing = true;
        // Copied as in deliver, because the callback may unwatch. Erasing afterwards by id does
        // nothing if that already happened.
        const ErrorCallback callback = w.onError;
        if (callback) {
            callback(*error);
        }
        if (!transient) {
            self->m_watches.erase(watchId);
        }
    }(this, id, it->second->path, it->second->localWrites);
}

} // namespace solvane::firebase
