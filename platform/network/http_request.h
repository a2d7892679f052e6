#pragma once
// Every HTTP request of the program is built and sent through here.
//
// Requests carry session keys, ID tokens and prompts. Qt follows redirects by default: a 307
// would re-send the POST with its Authorization header and body to whatever address the answer
// names, and a 302 would repeat it there as a GET. So no request follows a redirect: the 3xx
// answer itself comes back to the caller, which reports it as an error with its status.
//
// Qt also re-sends a request by itself when the connection closes before the answer's head
// arrives. For a request with a body (a completion, a callable function, a sign-up) that second
// copy can be billed or applied twice, so bodies go out through a device that cannot be rewound:
// the re-send fails and the reply ends with an error instead.
//
// The requests are carried by data/app_network.so, loaded with the first request (transport.h):
// this interface holds QtCore types only, so nothing that makes a Client loads Qt Network.

#include "network/transport.h"

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace solvane::network {

class Client;

// The answer to one request. It belongs to the caller (a child of its Client until then).
class Reply : public QObject {
    Q_OBJECT
public:
    ~Reply() override;

    const QUrl& url() const { return url_; }
    int status() const; // HTTP status; 0 until the head has arrived, and when none came
    HeaderList headers() const;
    QByteArray header(const QByteArray& name) const; // any case; empty when absent
    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    bool isFinished() const;
    bool isRunning() const { return !isFinished(); }
    ReplyError error() const;
    // The error for the user; a refused re-send reads as the closed connection it was.
    QString errorText() const;
    // What failed, by name and free of the address, for a log line: the transport's code
    // ("ConnectionRefusedError", "OperationCanceledError"), "TransportUnavailable" when the
    // transport could not be had; empty without an error.
    QString errorName() const;
    // Ends the request: `finished` is emitted, with a transport error, before this returns.
    void abort();
    // Whether the request is still held back by holdRequests().
    bool isHeld() const { return held_.has_value(); }

Q_SIGNALS:
    void head();
    void readyRead();
    void finished();

private:
    friend Reply* send(Client&, Request, const QByteArray&, const QByteArray&);
    friend void releaseHeldRequests();
    Reply(Client& client, QUrl url);
    void start(const Request& request);
    void failLater(QString error);
    void finishWithoutExchange();
    // The transport's events, passed on as the signals.
    class Events final : public transport::Events {
    public:
        explicit Events(Reply& reply)
            : reply_(reply) {}
        void head() override { Q_EMIT reply_.head(); }
        void readyRead() override { Q_EMIT reply_.readyRead(); }
        void finished() override { Q_EMIT reply_.finished(); }

    private:
        Reply& reply_;
    };

    QUrl url_;
    QPointer<Client> client_;
    Events events_{*this};
    std::unique_ptr<transport::Exchange> exchange_;
    std::optional<Request> held_; // not sent yet (holdRequests)
    QString failure_;             // the error of a reply that got no exchange
    QString failureName_;
    bool finishedWithoutExchange_ = false;
};

// A connection pool, opened with its first request. The owner ends its requests before it goes
// (endRequests): replies deleted with it do not finish.
class Client : public QObject {
    Q_OBJECT
public:
    using SessionOpener = std::unique_ptr<transport::Session> (*)(QString& error);

    // `openSession` is the transport (the module, or the linked one in tests).
    explicit Client(QObject* parent = nullptr, SessionOpener openSession = &transport::openSession);
    ~Client() override;

private:
    friend class Reply;
    transport::Session* session(QString& error);

    SessionOpener openSession_;
    std::unique_ptr<transport::Session> session_;
    QString sessionError_;
    bool opened_ = false;
};

// A request to `url`.
Request request(const QUrl& url);

// Sends `verb` ("GET", "POST", "PATCH", …) with `body` (none when empty); a redirect is not
// followed and a body is sent at most once. The reply belongs to the caller. When the transport
// cannot be had, the reply finishes on a later event-loop turn with a transport error ("network
// is not available: …").
Reply* send(Client& client, Request request, const QByteArray& verb, const QByteArray& body = QByteArray());

// 3xx: the server sent a redirect, which was not followed.
bool isRedirect(int status);

// The reply's status when it is a redirect that was not followed, else 0.
int redirectStatus(const Reply& reply);

// "Redirect (HTTP 307) not followed" — the text callers put in their errors.
QString redirectRefusedText(int status);

// Waits until `reply` has finished, aborting it once `deadline` has passed. True when it was
// aborted for the deadline. The reply stays the caller's.
QCoro::Task<bool> finishWithin(Reply* reply, std::chrono::milliseconds deadline);

// Ends every request of the client that has not finished: each reply finishes at once, inside
// this call, as aborted. The owner of the client calls it before it goes away; a reply deleted
// unfinished would leave the coroutines awaiting it suspended for ever.
void endRequests(Client& client);

// Ends the reply, aborted as endRequests() ends it, when `owner` is destroyed before the reply
// has finished: for a request made on behalf of one page, whose answer nobody is left to read.
// A reply that finished or went first is left alone.
void endWithOwner(Reply& reply, const QObject& owner);

// Requests sent from now on wait, unsent (the transport not even loaded), until
// releaseHeldRequests(); aborting one ends it at once. The executable holds them from its start
// until its window is on screen: a remembered sign-in is checked, and the user's document
// watched, from the first event-loop turns on, and loading the transport then would delay the
// first frame. Per binary: app.so's requests are not held (it sends none before that). Per
// thread too: only the requests of the thread that called holdRequests() wait.
void holdRequests();
void releaseHeldRequests();

// A client for the whole process, a child of the application object. When the application
// object goes (its post routines), every such client's unfinished requests are aborted before
// the client deletes them. Needs a QCoreApplication.
Client* newApplicationNetwork();

} // namespace solvane::network
