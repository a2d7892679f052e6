#include "network/http_request.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <utility>
#include <vector>

namespace solvane::network {

void Request::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf(
        [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

QByteArray Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

Reply::Reply(Client& client, QUrl url)
    : QObject(&client)
    , url_(std::move(url))
    , client_(&client) {}

Reply::~Reply() = default;

int Reply::status() const {
    return exchange_ ? exchange_->status() : 0;
}

HeaderList Reply::headers() const {
    return exchange_ ? exchange_->headers() : HeaderList();
}

QByteArray Reply::header(const QByteArray& name) const {
    return exchange_ ? exchange_->header(name) : QByteArray();
}

qint64 Reply::bytesAvailable() const {
    return exchange_ ? exchange_->bytesAvailable() : 0;
}

QByteArray Reply::read(qint64 maxSize) {
    return exchange_ ? exchange_->read(maxSize) : QByteArray();
}

QByteArray Reply::readAll() {
    return read(bytesAvailable());
}

bool Reply::isFinished() const {
    return exchange_ ? exchange_->isFinished() : finishedWithoutExchange_;
}

ReplyError Reply::error() const {
    if (exchange_) {
        return exchange_->error();
    }
    return failure_.isEmpty() ? ReplyError::None : ReplyError::Transport;
}

QString Reply::errorText() const {
    return exchange_ ? exchange_->errorText() : failure_;
}

QString Reply::errorName() const {
    return exchange_ ? exchange_->errorName() : failureName_;
}

void Reply::abort() {
    if (exchange_) {
        exchange_->abort();
        return;
    }
    if (held_) {
        held_.reset();
        failure_ = QStringLiteral("Operation canceled");
        failureName_ = QStringLiteral("OperationCanceledError");
    }
    finishWithoutExchange();
}

void Reply::start(const Request& request) {
    QString error = QStringLiteral("its client is gone");
    if (transport::Session* session = client_ ? client_->session(error) : nullptr) {
        exchange_ = session->start(request, &events_);
    } else {
        failLater(error);
    }
}

void Reply::failLater(QString error) {
    failure_ = QStringLiteral("network is not available: ") + error;
    failureName_ = QStringLiteral("TransportUnavailable");
    // The caller connects to `finished` after send() returns.
    QTimer::singleShot(0, this, [this] { finishWithoutExchange(); });
}

void Reply::finishWithoutExchange() {
    if (!finishedWithoutExchange_) {
        finishedWithoutExchange_ = true;
        Q_EMIT finished();
    }
}

Client::Client(QObject* parent, SessionOpener openSession)
    : QObject(parent)
    , openSession_(openSession) {}

Client::~Client() {
    // The replies' exchanges go before the session that carries them.
    qDeleteAll(findChildren<Reply*>(Qt::FindDirectChildrenOnly));
}

transport::Session* Client::session(QString& error) {
    if (!opened_) {
        opened_ = true;
        session_ = openSession_(sessionError_);
    }
    error = sessionError_;
    return session_.get();
}

Request request(const QUrl& url) {
    Request result;
    result.url = url;
    return result;
}

namespace {

// holdRequests(): whether requests wait, and those waiting. Per thread: the UI thread holds its
// own; the streaming thread's completions start only after a send, never held.
thread_local bool gHolding = false;
std::vector<QPointer<Reply>>& heldReplies() {
    static auto* replies = new std::vector<QPointer<Reply>>;
    return *replies;
}

} // namespace

Reply* send(Client& client, Request request, const QByteArray& verb, const QByteArray& body) {
    request.verb = verb;
    request.body = body;
    auto* reply = new Reply(client, request.url);
    if (gHolding) {
        reply->held_ = std::move(request);
        heldReplies().emplace_back(reply);
    } else {
        reply->start(request);
    }
    return reply;
}

void holdRequests() {
    gHolding = true;
}

void releaseHeldRequests() {
    gHolding = false;
    const std::vector<QPointer<Reply>> waiting = std::exchange(heldReplies(), {});
    for (const QPointer<Reply>& reply : waiting) {
        if (reply && reply->held_) {
            const Request request = *std::exchange(reply->held_, std::nullopt);
            reply->start(request);
        }
    }
}

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

int redirectStatus(const Reply& reply) {
    return isRedirect(reply.status()) ? reply.status() : 0;
}

QString redirectRefusedText(int status) {
    return QStringLiteral("Redirect (HTTP %1) not followed").arg(status);
}

namespace {

// Waits for the reply's end and resumes the waiting coroutine inside its finished signal, so a
// reply aborted by endRequests has its waiter resumed within that call. (QCoro's network
// library would be one more shared library to load; its signal wait resumes from a queued call.)
class ReplyFinished {
public:
    explicit ReplyFinished(Reply* reply)
        : reply_(reply) {}
    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        connection_ = QObject::connect(reply_, &Reply::finished, reply_, [this, waiting] {
            QObject::disconnect(connection_);
            waiting.resume(); // last: the coroutine may destroy this object
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<Reply> reply_;
    QMetaObject::Connection connection_;
};

} // namespace

QCoro::Task<bool> finishWithin(Reply* reply, std::chrono::milliseconds deadline) {
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(deadline);
    co_await ReplyFinished(reply);
    timer.stop();
    co_return timedOut;
}

void endRequests(Client& client) {
    // An ended request's coroutine may go on to send another one: repeat until none is left
    // (bounded, so a coroutine that keeps sending cannot hold the owner's destruction).
    for (int round = 0; round < 100; ++round) {
        bool aborted = false;
        for (Reply* reply : client.findChildren<Reply*>(Qt::FindDirectChildrenOnly)) {
            if (!reply->isFinished()) {
                reply->abort();
                aborted = true;
            }
        }
        if (!aborted) {
            return;
        }
    }
}

void endWithOwner(Reply& reply, const QObject& owner) {
    // The reply is the connection's context: a reply deleted first takes the connection along.
    QObject::connect(&owner, &QObject::destroyed, &reply, [&reply] {
        if (!reply.isFinished()) {
            reply.abort();
        }
    });
}

namespace {

// Every client made by newApplicationNetwork(); touched on the UI thread only. Never destroyed:
// the post routine may run after function-local statics are gone.
std::vector<QPointer<Client>>& applicationNetworks() {
    static auto* clients = new std::vector<QPointer<Client>>;
    return *clients;
}

// Only the replies are ended here: the resumptions they queue are not delivered, since the
// coroutines' owners (pages, an unloaded application library) may be gone by now.
void endApplicationRequests() {
    for (const QPointer<Client>& client : applicationNetworks()) {
        if (client) {
            endRequests(*client);
            // Gone now, while the application still stands: left to the application's own
            // destruction, the network layer's clean-up of an aborted exchange never runs (no event
            // loop is left to run it) and its connection objects are lost.
            delete client.data();
        }
    }
}

} // namespace

Client* newApplicationNetwork() {
    static const bool routineAdded = [] {
        qAddPostRoutine(endApplicationRequests);
        return true;
    }();
    (void)routineAdded;
    auto* client = new Client(QCoreApplication::instance());
    applicationNetworks().emplace_back(client);
    return client;
}

} // namespace solvane::network
