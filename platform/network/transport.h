#pragma once
// The plain interface between the program's HTTP client (http_request.h) and the module that
// carries its requests, data/app_network.so (Qt Network, with the Kerberos and proxy libraries it
// brings, some 7-12 ms of loading that the first frame does not need). The executable and app.so
// load the module with their first request; tests link it in.
//
// Everything here is plain C++ over QtCore types: no class with a meta-object crosses into the
// module.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

namespace solvane::network {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the transport sends it.
struct Request {
    QUrl url;
    QByteArray verb = "GET";
    HeaderList headers; // sent as they stand, in order
    QByteArray body;    // none when empty
    // HTTP/2 may be negotiated (over TLS); off keeps the request on HTTP/1.1.
    bool http2Allowed = true;
    // The request is aborted when no byte moved for this long; zero: no such limit.
    std::chrono::milliseconds transferTimeout{0};

    // Sets `name` (replacing a header of that name, whatever its case).
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

// How a reply failed.
enum class ReplyError {
    None,
    // The connection failed (refused, closed, reset, protocol breakdown, time-out, a refused
    // re-send, aborted), or the transport could not be had: no complete answer.
    Transport,
    // The server answered with an error status (4xx, 5xx): its status and body are the answer.
    Http,
};

namespace transport {

// What an exchange reports, on the thread that started it, from inside the transport's own
// signal handling (an abort() reports `finished` before it returns).
class Events {
public:
    virtual void head() = 0;      // status and headers have arrived
    virtual void readyRead() = 0; // more of the body can be read
    virtual void finished() = 0;  // once, last
protected:
    ~Events() = default;
};

// One request under way. Destroying it ends it without any further event.
class Exchange {
public:
    virtual ~Exchange() = default;
    virtual int status() const = 0; // 0 until the head has arrived
    virtual HeaderList headers() const = 0;
    virtual QByteArray header(const QByteArray& name) const = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;
    virtual bool isFinished() const = 0;
    virtual ReplyError error() const = 0;
    virtual QString errorText() const = 0;
    virtual QString errorName() const = 0;
    virtual void abort() = 0;
};

// A connection pool; the exchanges it started must go before it.
class Session {
public:
    virtual ~Session() = default;
    // Redirects are never followed; a body is sent at most once (see http_request.h).
    virtual std::unique_ptr<Exchange> start(const Request& request, Events* events) = 0;
};

// A new session, or null with `error` set when the transport cannot be had (the module is
// missing or broken). Defined twice: loaded from the module (the executable and app.so) or
// linked in (tests and tools); CMake picks by the target being linked.
std::unique_ptr<Session> openSession(QString& error);

} // namespace transport
} // namespace solvane::network

// The module's entry point: a new session the caller owns.
extern "C" solvane::network::transport::Session* solvane_network_new_session();
