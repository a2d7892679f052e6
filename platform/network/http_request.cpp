#include "network/http_request.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <coroutine>

#include <vector>

namespace solvane::network {

namespace {

// A body that can be read once. It reports itself sequential and refuses to rewind, so the
// network layer cannot send it a second time on a new connection.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    qint64 bytesAvailable() const override { return (m_bytes.size() - m_read) + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_bytes.size() && QIODevice::bytesAvailable() == 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = qMin(maxSize, static_cast<qint64>(m_bytes.size()) - m_read);
        if (n <= 0) {
            return m_read >= m_bytes.size() ? -1 : 0;
        }
        memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

} // namespace

QNetworkRequest request(const QUrl& url) {
    QNetworkRequest result(url);
    result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return result;
}

QNetworkReply* send(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                    const QByteArray& body) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (body.isEmpty()) {
        if (verb == "GET") {
            return manager.get(request);
        }
        return manager.sendCustomRequest(request, verb);
    }
    // The length is known up front, so the network layer streams the device instead of copying
    // it into a buffer of its own (which it could rewind).
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto* device = new OneShotBody(body);
    QNetworkReply* reply = verb == "POST"  ? manager.post(request, device)
                           : verb == "PUT" ? manager.put(request, device)
                                           : manager.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

bool isRedirect(int status) {
    return status >= 300 && status < 400;
}

int redirectStatus(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return isRedirect(status) ? status : 0;
}

QString redirectRefusedText(int status) {
    return QStringLiteral("Redirect (HTTP %1) not followed").arg(status);
}

bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError &&
           (static_cast<int>(error) < 200 || error == QNetworkReply::ContentReSendError);
}

QString transportErrorText(const QNetworkReply& reply) {
    if (reply.error() == QNetworkReply::ContentReSendError) {
        return QStringLiteral("Connection closed");
    }
    return reply.errorString();
}

namespace {

// Waits for the reply's end and resumes the waiting coroutine inside its finished signal, so a
// reply aborted by endRequests has its waiter resumed within that call. (QCoro's network
// library does the same, but is one more shared library to load before the first frame; its
// signal wait resumes from a queued call.)
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply* reply)
        : reply_(reply) {}
    bool await_ready() const noexcept { return !reply_ || reply_->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        connection_ = QObject::connect(reply_, &QNetworkReply::finished, reply_, [this, waiting] {
            QObject::disconnect(connection_);
            waiting.resume(); // last: the coroutine may destroy this object
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> reply_;
    QMetaObject::Connection connection_;
};

} // namespace

QCoro::Task<bool> finishWithin(QNetworkReply* reply, std::chrono::milliseconds deadline) {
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

void endRequests(QNetworkAccessManager& manager) {
    // An ended request's coroutine may go on to send another one: repeat until none is left
    // (bounded, so a coroutine that keeps sending cannot hold the owner's destruction).
    for (int round = 0; round < 100; ++round) {
        bool aborted = false;
        for (QNetworkReply* reply : manager.findChildren<QNetworkReply*>()) {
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

void endWithOwner(QNetworkReply& reply, const QObject& owner) {
    // The reply is the connection's context: a reply deleted first takes the connection along.
    QObject::connect(&owner, &QObject::destroyed, &reply, [&reply] {
        if (!reply.isFinished()) {
            reply.abort();
        }
    });
}

namespace {

// Every manager made by newApplicationNetwork(); touched on the UI thread only. Never destroyed:
// the post routine may run after function-local statics are gone.
std::vector<QPointer<QNetworkAccessManager>>& applicationNetworks() {
    static auto* managers = new std::vector<QPointer<QNetworkAccessManager>>;
    return *managers;
}

// Only the replies are ended here: the resumptions they queue are not delivered, since the
// coroutines' owners (pages, an unloaded application library) may be gone by now.
void endApplicationRequests() {
    for (const QPointer<QNetworkAccessManager>& manager : applicationNetworks()) {
        if (manager) {
            endRequests(*manager);
        }
    }
}

} // namespace

QNetworkAccessManager* newApplicationNetwork() {
    static const bool routineAdded = [] {
        qAddPostRoutine(endApplicationRequests);
        return true;
    }();
    (void)routineAdded;
    auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
    applicationNetworks().emplace_back(manager);
    return manager;
}

} // namespace solvane::network
