#include "custom_code/actions/openrouter_completion.h"

#include "custom_code/functions/openrouter_request.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace solvane {

namespace {

QNetworkRequest completionRequest(const QString& sessionKey, bool streamed) {
    QNetworkRequest request{QUrl(chatCompletionsUrl())};
    request.setRawHeader("Authorization", QByteArray("Bearer ") + sessionKey.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    if (streamed) {
        request.setRawHeader("Accept", "text/event-stream");
    }
    request.setRawHeader("HTTP-Referer", vendorSiteUrl().toUtf8());
    request.setRawHeader("X-Title", "SOLVANE");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

// Errors of the connection itself (as opposed to an HTTP status the server
// chose).
bool isTransportError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && static_cast<int>(error) < 200;
}

QString httpErrorText(int status, const QByteArray& body) {
    QString text = QStringLiteral("HTTP ") + QString::number(status);
    auto parsed = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        auto error = parsed.find("error");
        if (error != parsed.end() && error->is_object()) {
            auto message = error->find("message");
            if (message != error->end() && !message->is_null()) {
                text = jsonTextOf(*message);
            }
        }
    }
    return text;
}

// Drives one streamed request; `finished` fires exactly once.
class CompletionStream : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Pending, Answered, Timeout, Failure };

    CompletionStream(const QString& sessionKey, const QByteArray& body, std::chrono::milliseconds timeout)
        : m_reader([this] { return m_watch.elapsed(); }, engineTimings().abandonAfterWholeSeconds,
                   engineTimings().msPerSecond) {
        m_watch.start();
        m_idle.setSingleShot(true);
        m_idle.setInterval(timeout);
        connect(&m_idle, &QTimer::timeout, this, &CompletionStream::onIdle);
        m_reply = m_client.post(completionRequest(sessionKey, true), body);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &CompletionStream::onHead);
        connect(m_reply, &QNetworkReply::readyRead, this, &CompletionStream::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &CompletionStream::onFinished);
        m_idle.start();
    }

    ~CompletionStream() override {
        if (m_reply != nullptr) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply.data();
        }
    }

    Outcome outcome() const { return m_outcome; }
    const QString& failure() const { return m_failure; }
    StreamResult takeResult() { return std::move(m_reader.result()); }

Q_SIGNALS:
    void finished();

private:
    void onHead() {
        if (m_status != 0 || m_outcome != Outcome::Pending) {
            return;
        }
        QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            m_status = status.toInt();
            m_reader.result().httpStatus = m_status;
            m_idle.start(); // from here on the time-out counts between lines
        }
    }

    // Qt coalesces the data of many network packets into one readyRead, so a fast stream can
    // hand over hundreds of kilobytes at once. Reading all of it in one go would hold the UI
    // thread for milliseconds; instead one piece is read per event-loop turn and the rest waits
    // in the reply's buffer, in order, for the next turn.
    void onReadyRead() {
        if (m_outcome != Outcome::Pending || m_nextPieceQueued) {
            return;
        }
        readPiece();
    }

    void onFinished() {
        if (m_outcome != Outcome::Pending) {
            return;
        }
        m_replyFinished = true;
        if (!m_nextPieceQueued) {
            readPiece();
        }
    }

    // Lines already received but still waiting for their turn have arrived in time: they are
    // read now, and only when none of them completes a line does the time-out stand.
    void onIdle() {
        if (m_outcome != Outcome::Pending) {
            return;
        }
        if (m_status != 0) {
            while (m_outcome == Outcome::Pending && m_reply->bytesAvailable() > 0) {
                if (readOnePiece()) {
                    queueNextPieceIfNeeded();
                    return;
                }
            }
            if (m_outcome != Outcome::Pending) {
                return;
            }
            if (m_replyFinished) {
                complete();
                return;
            }
        }
        end(Outcome::Timeout);
    }

    void readPiece() {
        m_nextPieceQueued = false;
        if (m_outcome != Outcome::Pending) {
            return;
        }
        readOnePiece();
        if (m_outcome != Outcome::Pending) {
            return;
        }
        if (m_reply->bytesAvailable() > 0) {
            queueNextPieceIfNeeded();
        } else if (m_replyFinished) {
            complete();
        }
    }

    void queueNextPieceIfNeeded() {
        if (m_nextPieceQueued || m_outcome != Outcome::Pending) {
            return;
        }
        m_nextPieceQueued = true;
        QMetaObject::invokeMethod(this, &CompletionStream::readPiece, Qt::QueuedConnection);
    }

    // Handles up to one piece of what has arrived; returns whether it showed the stream alive
    // (a complete line, or part of an error body), which restarts the time-out.
    bool readOnePiece() {
        onHead();
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) {
            return false;
        }
        const QByteArray piece = m_reply->read(qMin<qint64>(available, kStreamBytesPerTurn));
        if (m_status != 200) {
            m_errorBody.append(piece);
            m_idle.start();
            return true;
        }
        int lines = 0;
        StreamStep step = StreamStep::Continue;
        try {
            step = m_reader.feed(piece, &lines);
        } catch (const StreamDecodeError& e) {
            m_failure = e.message;
            end(Outcome::Failure);
            return false;
        }
        if (lines > 0) {
            m_idle.start();
        }
        if (step != StreamStep::Continue) {
            end(Outcome::Answered);
        }
        return lines > 0;
    }

    // The reply has ended and everything it brought has been read.
    void complete() {
        onHead();
        const auto error = m_reply->error();
        if (m_status == 0 || isTransportError(error)) {
            m_failure = m_reply->errorString();
            end(Outcome::Failure);
            return;
        }
        StreamResult& result = m_reader.result();
        if (m_status != 200) {
            result.error = httpErrorText(m_status, m_errorBody);
            end(Outcome::Answered);
            return;
        }
        try {
            m_reader.finish();
        } catch (const StreamDecodeError& e) {
            m_failure = e.message;
            end(Outcome::Failure);
            return;
        }
        if (!result.error && !result.sawDone && result.dataEvents == 0) {
            result.error = QStringLiteral("empty response");
        }
        end(Outcome::Answered);
    }

    void end(Outcome outcome) {
        if (m_outcome != Outcome::Pending) {
            return;
        }
        m_outcome = outcome;
        m_idle.stop();
        if (m_reply != nullptr) {
            m_reply->disconnect(this);
            if (m_reply->isRunning()) {
                m_reply->abort();
            }
        }
        Q_EMIT finished();
    }

    QNetworkAccessManager m_client;
    QPointer<QNetworkReply> m_reply;
    QTimer m_idle;
    QElapsedTimer m_watch;
    StreamReader m_reader;
    QByteArray m_errorBody;
    int m_status = 0;
    bool m_replyFinished = false;
    bool m_nextPieceQueued = false;
    Outcome m_outcome = Outcome::Pending;
    QString m_failure;
};

// Drives one plain POST with a total deadline.
class PlainCompletion : public QObject {
    Q_OBJECT
public:
    PlainCompletion(const QString& sessionKey, const QByteArray& body, std::chrono::milliseconds timeout) {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { end(true); });
        m_reply = m_client.post(completionRequest(sessionKey, false), body);
        connect(m_reply, &QNetworkReply::finished, this, [this] { end(false); });
        m_deadline.start(timeout);
    }
    ~PlainCompletion() override {
        if (m_reply != nullptr) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply.data();
        }
    }

    bool timedOut = false;
    bool failed = false;
    QString failure;
    PlainResponse response;

Q_SIGNALS:
    void finished();

private:
    void end(bool timeout) {
        if (m_done) {
            return;
        }
        m_done = true;
        m_deadline.stop();
        m_reply->disconnect(this);
        if (timeout) {
            timedOut = true;
            m_reply->abort();
        } else {
            QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || isTransportError(m_reply->error())) {
                failed = true;
                failure = m_reply->errorString();
            } else {
                response.status = status.toInt();
                response.body = m_reply->readAll();
                response.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toString();
            }
        }
        Q_EMIT finished();
    }

    QNetworkAccessManager m_client;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    bool m_done = false;
};

// The objects finish from inside their reply's signals, so they are deleted by
// the event loop, never while one of their own handlers is still on the stack.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<StreamResult> streamCompletion(QString sessionKey, QByteArray body,
                                           std::chrono::milliseconds timeout) {
    std::unique_ptr<CompletionStream, LaterDeleter> stream(new CompletionStream(sessionKey, body, timeout));
    co_await qCoro(stream.get(), &CompletionStream::finished);
    switch (stream->outcome()) {
    case CompletionStream::Outcome::Timeout:
        throw CompletionTimeout();
    case CompletionStream::Outcome::Failure:
        throw CompletionFailure(stream->failure().toStdString());
    default:
        break;
    }
    co_return stream->takeResult();
}

QCoro::Task<PlainResponse> postCompletion(QString sessionKey, QByteArray body,
                                          std::chrono::milliseconds totalTimeout) {
    std::unique_ptr<PlainCompletion, LaterDeleter> call(new PlainCompletion(sessionKey, body, totalTimeout));
    co_await qCoro(call.get(), &PlainCompletion::finished);
    if (call->timedOut) {
        throw CompletionTimeout();
    }
    if (call->failed) {
        throw CompletionFailure(call->failure.toStdString());
    }
    co_return std::move(call->response);
}

} // namespace solvane

#include "openrouter_completion.moc"
