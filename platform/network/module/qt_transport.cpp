// The transport in data/app_network.so: requests carried by Qt Network.
#include "network/transport.h"

#include <QIODevice>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cstring>

namespace solvane::network::transport {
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
        std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

// Qt's error codes sorted into the two kinds the clients tell apart. Qt reports an HTTP 400 as
// ProtocolInvalidOperationError and the other 4xx/5xx statuses in the 2xx and 4xx ranges of its
// codes; everything else is the connection's failure.
ReplyError kindOf(QNetworkReply::NetworkError error, int status) {
    if (error == QNetworkReply::NoError) {
        return ReplyError::None;
    }
    const int code = static_cast<int>(error);
    const bool statusError = (code >= 201 && code <= 299 && error != QNetworkReply::ContentReSendError) ||
                             (code >= 401 && code <= 499) ||
                             error == QNetworkReply::ProtocolInvalidOperationError;
    return statusError && status >= 400 ? ReplyError::Http : ReplyError::Transport;
}

// Whether a reply that Qt ended with `error` carried its whole body all the same: an HTTP/1.x
// body with neither a Content-Length nor a transfer coding has no end of its own, and the
// server's close of the connection is that end (RFC 9112, 6.3). Qt reports that close as a
// failure at some moments, after it has handed over every byte: as a closed connection, or,
// for a request whose body cannot be sent again, as the refused re-send it then attempts
// (more often when its HTTP thread runs at a low priority). Anything else stays a failure: no
// head, an abort or a time-out, and a body that announced its length or came chunked and was
// cut short. (Qt drops the Content-Length of a body it decompresses, so such a body reads as
// one that ends with the connection; Qt itself does not tell those cut short either.)
bool endedWithItsConnection(const QNetworkReply& reply, int status) {
    const auto error = reply.error();
    if (status == 0 ||
        (error != QNetworkReply::RemoteHostClosedError && error != QNetworkReply::ContentReSendError) ||
        reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool()) {
        return false;
    }
    return !reply.hasRawHeader("Content-Length") && !reply.hasRawHeader("Transfer-Encoding");
}

class QtExchange final : public Exchange {
public:
    QtExchange(QNetworkReply* reply, Events* events)
        : m_reply(reply) {
        // The connections live with m_context: none reaches the caller once this is destroyed.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_context, [this, events] {
            if (!m_headSent && status() != 0) {
                m_headSent = true;
                events->head();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_context, [events] { events->readyRead(); });
        QObject::connect(reply, &QNetworkReply::finished, &m_context, [events] { events->finished(); });
    }

    ~QtExchange() override {
        if (m_reply) {
            QObject::disconnect(m_reply, nullptr, &m_context, nullptr);
            if (m_reply->isRunning()) {
                m_reply->abort();
            }
            // Later: this may run inside one of the reply's own signals.
            m_reply->deleteLater();
        }
    }

    int status() const override {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    HeaderList headers() const override {
        HeaderList result;
        if (m_reply) {
            for (const auto& [name, value] : m_reply->rawHeaderPairs()) {
                result.append({name, value});
            }
        }
        return result;
    }
    QByteArray header(const QByteArray& name) const override {
        return m_reply ? m_reply->rawHeader(name) : QByteArray();
    }
    qint64 bytesAvailable() const override {
        return m_reply && m_reply->isOpen() ? m_reply->bytesAvailable() : 0;
    }
    QByteArray read(qint64 maxSize) override {
        return m_reply && m_reply->isOpen() && maxSize > 0 ? m_reply->read(maxSize) : QByteArray();
    }
    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }
    ReplyError error() const override {
        if (!m_reply) {
            return ReplyError::Transport;
        }
        if (wholeDespiteError()) {
            return status() >= 400 ? ReplyError::Http : ReplyError::None;
        }
        return kindOf(m_reply->error(), status());
    }
    QString errorText() const override {
        if (!m_reply) {
            return QStringLiteral("Connection closed");
        }
        if (wholeDespiteError()) {
            return status() >= 400 ? QStringLiteral("HTTP %1").arg(status()) : QString();
        }
        // The refused second sending of a body: the connection closed before the answer.
        if (m_reply->error() == QNetworkReply::ContentReSendError) {
            return QStringLiteral("Connection closed");
        }
        return m_reply->error() == QNetworkReply::NoError ? QString() : m_reply->errorString();
    }
    QString errorName() const override {
        if (!m_reply) {
            return QStringLiteral("RemoteHostClosedError");
        }
        if (wholeDespiteError()) {
            return status() >= 400 ? QStringLiteral("HTTP %1").arg(status()) : QString();
        }
        return m_reply->error() == QNetworkReply::NoError
                   ? QString()
                   : QString::fromLatin1(
                         QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(m_reply->error()));
    }
    void abort() override {
        if (m_reply && m_reply->isRunning()) {
            m_reply->abort();
        }
    }

private:
    // Finished with an error that was only the end of a body that ends with its connection.
    bool wholeDespiteError() const {
        return m_reply->isFinished() && endedWithItsConnection(*m_reply, status());
    }

    QPointer<QNetworkReply> m_reply;
    QObject m_context;
    bool m_headSent = false;
};

class QtSession final : public Session {
public:
    std::unique_ptr<Exchange> start(const Request& request, Events* events) override {
        QNetworkRequest out(request.url);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        out.setAttribute(QNetworkRequest::Http2AllowedAttribute, request.http2Allowed);
        if (request.transferTimeout.count() > 0) {
            out.setTransferTimeout(static_cast<int>(request.transferTimeout.count()));
        }
        for (const auto& [name, value] : request.headers) {
            out.setRawHeader(name, value);
        }
        return std::make_unique<QtExchange>(send(out, request.verb, request.body), events);
    }

private:
    QNetworkReply* send(QNetworkRequest request, const QByteArray& verb, const QByteArray& body) {
        if (body.isEmpty()) {
            return verb == "GET" ? m_manager.get(request) : m_manager.sendCustomRequest(request, verb);
        }
        // The length is known up front, so the network layer streams the device instead of
        // copying it into a buffer of its own (which it could rewind).
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new OneShotBody(body);
        QNetworkReply* reply = verb == "POST"  ? m_manager.post(request, device)
                               : verb == "PUT" ? m_manager.put(request, device)
                                               : m_manager.sendCustomRequest(request, verb, device);
        device->setParent(reply);
        return reply;
    }

    QNetworkAccessManager m_manager;
};

} // namespace
} // namespace solvane::network::transport

extern "C" __attribute__((visibility("default"))) solvane::network::transport::Session*
solvane_network_new_session() {
    return new solvane::network::transport::QtSession;
}
