#include "custom_code/actions/openrouter_completion.h"
#include "json/bounded_json.h"

#include "custom_code/functions/openrouter_request.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/steady_clock.h"
#include "network/http_request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorosignal.h>

#include <nlohmann/json.hpp>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace solvane {

namespace {

network::Request completionRequest(const QString& sessionKey, bool streamed) {
    network::Request request = network::request(QUrl(chatCompletionsUrl()));
    request.setHeader("Authorization", QByteArray("Bearer ") + sessionKey.toUtf8());
    request.setHeader("Content-Type", "application/json");
    if (streamed) {
        request.setHeader("Accept", "text/event-stream");
    }
    request.setHeader("HTTP-Referer", vendorSiteUrl().toUtf8());
    request.setHeader("X-Title", "SOLVANE");
    request.http2Allowed = false;
    return request;
}

// Errors of the connection itself (as opposed to an HTTP status the server
// chose).
bool isTransportError(network::ReplyError error) {
    return error == network::ReplyError::Transport;
}

QString httpErrorText(int status, const QByteArray& body) {
    const QString text = QStringLiteral("HTTP ") + QString::number(status);
    if (network::isRedirect(status)) {
        return text; // not followed; whatever its body says is not the API's answer
    }
    return serverErrorMessage(body).value_or(text);
}

// A 200 answer that is not a stream (a JSON error with the wrong status, or nothing) is told by
// the start of its body; more than this is not kept while looking for the first event.
constexpr qsizetype kPlainBodyLimit = 64 * 1024;

class CompletionStream;

// Qt hands a fast stream's data over in bursts: one readyRead can carry hundreds of kilobytes,
// and with many streams at once many such bursts arrive in the same event-loop turn. Reading
// them all at once would hold the streaming thread for many milliseconds, with every other
// stream, a new start and an owner's end waiting behind it. So streams with bytes waiting queue
// up here, and each event-loop turn reads pieces of kStreamPieceBytes from them in turn until
// kStreamReadBudget is spent; what is left waits, in order, in the replies' buffers.
class ReadTurns {
public:
    static ReadTurns& ofThisThread() {
        thread_local ReadTurns turns;
        return turns;
    }
    void enqueue(CompletionStream* stream);

private:
    void run();

    std::deque<QPointer<CompletionStream>> m_waiting;
    bool m_scheduled = false;
    // The queued turn's receiver, on this thread: a turn still queued when the thread ends goes
    // with it.
    QObject m_context;
};

// What an attempt needs, all taken on the UI thread when it is made: the engine's timings and
// addresses can change between attempts (tests do), and the streaming thread reads neither.
struct StreamSetup {
    network::Request request;
    QByteArray body;
    std::chrono::milliseconds timeout{0};
    qint64 abandonAfterWholeSeconds = 0;
    qint64 msPerSecond = 1000;
};

std::atomic<int> gOpenAttempts{0};
std::atomic<void (*)()> gBeforeHandOver{nullptr};

// The streaming thread's nice value (see StreamingThread).
constexpr int kStreamingNice = 5;

} // namespace

struct StreamedAttempt::Outcome {
    enum class Kind { Answered, Timeout, Failure };
    Kind kind = Kind::Failure;
    QString failure;
    StreamResult result;
};

namespace detail {

// Between an attempt's two halves. `receiver` is the UI thread's StreamedAttempt until it goes
// (its destructor clears it under the lock, so the streaming thread never posts to a freed
// object, and Qt drops what was posted before with the object itself); `stream` is the
// streaming thread's side while it runs, touched on that thread only.
struct StreamHandover {
    std::mutex mutex;
    StreamedAttempt* receiver = nullptr;
    QObject* stream = nullptr;

    // Streaming thread: the outcome goes to the receiver, as one queued call, if it is still there.
    void handOver(std::shared_ptr<StreamedAttempt::Outcome> outcome) {
        if (auto hook = gBeforeHandOver.load()) {
            hook();
        }
        const std::lock_guard lock(mutex);
        if (StreamedAttempt* target = receiver) {
            QMetaObject::invokeMethod(
                target, [target, outcome = std::move(outcome)] { target->deliver(outcome); },
                Qt::QueuedConnection);
        }
    }
};

} // namespace detail

namespace {

// Drives one streamed request on the streaming thread, and hands its outcome over once.
class CompletionStream : public QObject {
    Q_OBJECT
public:
    using Outcome = StreamedAttempt::Outcome::Kind;

    CompletionStream(const StreamSetup& setup, std::shared_ptr<detail::StreamHandover> handover,
                     QObject* parent)
        : QObject(parent)
        , m_handover(std::move(handover))
        , m_reader([this] { return m_watch.elapsed(); }, setup.abandonAfterWholeSeconds, setup.msPerSecond) {
        m_handover->stream = this;
        m_watch.start();
        m_idle.setSingleShot(true);
        m_idle.setInterval(setup.timeout);
        connect(&m_idle, &QTimer::timeout, this, &CompletionStream::onIdle);
        m_reply = network::send(m_client, setup.request, "POST", setup.body);
        connect(m_reply, &network::Reply::head, this, &CompletionStream::onHead);
        connect(m_reply, &network::Reply::readyRead, this, &CompletionStream::onReadyRead);
        connect(m_reply, &network::Reply::finished, this, &CompletionStream::onFinished);
        m_idle.start();
    }

    ~CompletionStream() override {
        if (m_handover->stream == this) {
            m_handover->stream = nullptr;
        }
        if (m_reply != nullptr) {
            m_reply->disconnect(this);
            m_reply->abort();
            delete m_reply.data();
        }
        --gOpenAttempts;
    }

private:
    friend class ReadTurns;

    // Reads up to `maxBytes` of what has arrived. Queues the stream again while bytes are left,
    // and completes it once the reply has ended and everything it brought has been read.
    void takeTurn(qint64 maxBytes) {
        if (m_outcome) {
            return;
        }
        readOnePiece(maxBytes);
        if (m_outcome) {
            return;
        }
        if (m_reply->bytesAvailable() > 0) {
            ReadTurns::ofThisThread().enqueue(this);
        } else if (m_replyFinished) {
            complete();
        }
    }

    void onHead() {
        if (m_status != 0 || m_outcome) {
            return;
        }
        if (const int status = m_reply->status(); status != 0) {
            m_status = status;
            m_reader.result().httpStatus = m_status;
            m_idle.start(); // from here on the time-out counts between lines
        }
    }

    void onReadyRead() {
        if (!m_outcome) {
            ReadTurns::ofThisThread().enqueue(this);
        }
    }

    void onFinished() {
        if (m_outcome) {
            return;
        }
        m_replyFinished = true;
        // Completing resumes the model call, which has work of its own to do with the answer;
        // that too waits for a turn, so that many streams ending at once share them out.
        ReadTurns::ofThisThread().enqueue(this);
    }

    // Lines already received but still waiting for their turn have arrived in time: they are
    // read now, and only when none of them completes a line does the time-out stand.
    void onIdle() {
        if (m_outcome) {
            return;
        }
        if (m_status != 0) {
            while (!m_outcome && m_reply->bytesAvailable() > 0) {
                if (readOnePiece(kStreamPieceBytes)) {
                    return; // still queued in ReadTurns for the rest
                }
            }
            if (m_outcome) {
                return;
            }
            if (m_replyFinished) {
                complete();
                return;
            }
        }
        end(Outcome::Timeout);
    }

    // Handles up to `maxBytes` of what has arrived; returns whether they showed the stream alive
    // (a complete line, or part of an error body), which restarts the time-out.
    bool readOnePiece(qint64 maxBytes) {
        onHead();
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0) {
            return false;
        }
        const QByteArray piece = m_reply->read(qMin(available, maxBytes));
        if (m_status != 200) {
            m_errorBody.append(piece);
            m_idle.start();
            return true;
        }
        if (m_reader.result().dataEvents == 0 && m_plainBody.size() < kPlainBodyLimit) {
            m_plainBody.append(piece.left(kPlainBodyLimit - m_plainBody.size()));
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
        StreamResult& result = m_reader.result();
        // A 307 or 308 that is not followed also ends with a refused re-send of the body: the
        // redirect's status is what the user is told.
        const bool brokenOff = isTransportError(m_reply->error()) && !network::isRedirect(m_status);
        if (brokenOff && m_status == 200) {
            // The body broke off before its end (a body that ends with its connection has ended
            // whole: the network layer says so). When the stream had carried its own end, the
            // model had finished: the lines that came whole are the answer.
            m_reader.finishBrokenOff();
            if (result.sawDone || result.sawFinish) {
                end(Outcome::Answered);
                return;
            }
        }
        if (m_status == 0 || brokenOff) {
            m_failure = m_reply->errorText();
            end(Outcome::Failure);
            return;
        }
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
            // The server answered 200 without a single event: its body, when it is a JSON
            // error, says why.
            result.error = serverErrorMessage(m_plainBody).value_or(QStringLiteral("empty response"));
        }
        end(Outcome::Answered);
    }

    void end(Outcome outcome) {
        if (m_outcome) {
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
        // From here on the attempt is over: its owner has nothing left to end.
        m_handover->stream = nullptr;
        auto handed = std::make_shared<StreamedAttempt::Outcome>();
        handed->kind = outcome;
        handed->failure = m_failure;
        if (outcome == Outcome::Answered) {
            handed->result = std::move(m_reader.result());
            handed->result.readEndedNs = steadyClockNs();
        }
        m_handover->handOver(std::move(handed));
        // Later: this may run inside one of the reply's signals.
        deleteLater();
    }

    std::shared_ptr<detail::StreamHandover> m_handover;
    network::Client m_client;
    QPointer<network::Reply> m_reply;
    QTimer m_idle;
    QElapsedTimer m_watch;
    StreamReader m_reader;
    QByteArray m_errorBody;
    QByteArray m_plainBody; // the start of a 200 body, until its first event
    int m_status = 0;
    bool m_replyFinished = false;
    std::optional<Outcome> m_outcome; // none while the attempt runs
    QString m_failure;
    bool m_inReadTurns = false;
};

// The streaming thread: one for the process, started by the first streamed attempt and stopped
// when the application object goes. Its event loop carries every streamed attempt: their
// network clients (so Qt's HTTP threads hand their socket reads over to it, not to the UI
// thread), time-outs and reading. Its root object lives there; the attempts are its children.
// The globals are touched on the UI thread only.
class StreamingThread final : public QThread {
protected:
    void run() override {
#ifdef Q_OS_LINUX
        // Below the UI thread: with sixteen streams, Qt's HTTP threads (made from this one, so
        // they inherit it) and this one outnumber the cores, and the UI thread would wait for
        // a core behind them. Only the share of a contended core changes: alone, they run as fast.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kStreamingNice);
#endif
        exec();
    }
};

QThread* gStreamingThread = nullptr;
QObject* gStreamingRoot = nullptr;
bool gStreamingStopped = false;

// A post routine: every attempt still open is ended on its thread (its request aborted; nothing
// is handed over, the application's event loop is done), then the thread ends.
void stopStreamingThread() {
    gStreamingStopped = true;
    if (gStreamingThread == nullptr) {
        return;
    }
    QObject* root = gStreamingRoot;
    QMetaObject::invokeMethod(
        root,
        [root] {
            const QObjectList open = root->children();
            qDeleteAll(open);
        },
        Qt::BlockingQueuedConnection);
    gStreamingThread->quit();
    gStreamingThread->wait();
    delete std::exchange(gStreamingRoot, nullptr);
    delete std::exchange(gStreamingThread, nullptr);
}

// The root object on the streaming thread, starting the thread the first time; null once the
// application has stopped it.
QObject* streamingRoot() {
    if (gStreamingStopped) {
        return nullptr;
    }
    if (gStreamingThread == nullptr) {
        gStreamingThread = new StreamingThread;
        gStreamingThread->setObjectName(QStringLiteral("solvane streams"));
        gStreamingRoot = new QObject;
        gStreamingRoot->moveToThread(gStreamingThread);
        gStreamingThread->start();
        qAddPostRoutine(stopStreamingThread);
    }
    return gStreamingRoot;
}

void ReadTurns::enqueue(CompletionStream* stream) {
    if (!stream->m_inReadTurns) {
        stream->m_inReadTurns = true;
        m_waiting.emplace_back(stream);
    }
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, &m_context, [this] { run(); });
    }
}

void ReadTurns::run() {
    m_scheduled = false;
    QElapsedTimer spent;
    spent.start();
    const qint64 budgetNs = std::chrono::nanoseconds(kStreamReadBudget).count();
    // At least one piece per turn; round robin: a stream with bytes left goes to the back.
    while (!m_waiting.empty() && spent.nsecsElapsed() < budgetNs) {
        QPointer<CompletionStream> stream = m_waiting.front();
        m_waiting.pop_front();
        if (stream != nullptr) {
            stream->m_inReadTurns = false;
            stream->takeTurn(kStreamPieceBytes);
        }
    }
    if (!m_waiting.empty() && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, &m_context, [this] { run(); });
    }
}

// Drives one plain POST with a total deadline.
class PlainCompletion : public QObject {
    Q_OBJECT
public:
    PlainCompletion(const QString& sessionKey, const QByteArray& body, std::chrono::milliseconds timeout) {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { end(true); });
        m_reply = network::send(m_client, completionRequest(sessionKey, false), "POST", body);
        connect(m_reply, &network::Reply::finished, this, [this] { end(false); });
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
            const int status = m_reply->status();
            if (status == 0 || (isTransportError(m_reply->error()) && !network::isRedirect(status))) {
                failed = true;
                failure = m_reply->errorText();
            } else {
                response.status = status;
                // A redirect that was not followed is reported by its status alone.
                response.body = network::isRedirect(response.status) ? QByteArray() : m_reply->readAll();
                response.contentType = QString::fromUtf8(m_reply->header("Content-Type"));
            }
        }
        Q_EMIT finished();
    }

    network::Client m_client;
    QPointer<network::Reply> m_reply;
    QTimer m_deadline;
    bool m_done = false;
};

// The objects finish from inside their reply's signals, so they are deleted by
// the event loop, never while one of their own handlers is still on the stack.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

StreamedAttempt::StreamedAttempt(const QString& sessionKey, const QByteArray& body,
                                 std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_handover(std::make_shared<detail::StreamHandover>()) {
    QObject* root = streamingRoot();
    if (root == nullptr) {
        m_outcome = std::make_shared<Outcome>();
        m_outcome->failure = QStringLiteral("the program is closing");
        return;
    }
    m_handover->receiver = this;
    StreamSetup setup;
    setup.request = completionRequest(sessionKey, true);
    setup.body = body;
    setup.timeout = timeout;
    setup.abandonAfterWholeSeconds = engineTimings().abandonAfterWholeSeconds;
    setup.msPerSecond = engineTimings().msPerSecond;
    ++gOpenAttempts;
    QMetaObject::invokeMethod(
        root,
        [root, setup = std::move(setup), handover = m_handover] {
            {
                const std::lock_guard lock(handover->mutex);
                if (handover->receiver == nullptr) {
                    --gOpenAttempts; // ended before it started: nothing is sent
                    return;
                }
            }
            new CompletionStream(setup, handover, root);
        },
        Qt::QueuedConnection);
}

StreamedAttempt::~StreamedAttempt() {
    {
        const std::lock_guard lock(m_handover->mutex);
        m_handover->receiver = nullptr;
    }
    if (!isFinished() && gStreamingRoot != nullptr && !gStreamingStopped) {
        // Queued after the start, so it finds the stream when it was started; a stream that has
        // ended meanwhile has already let go of it.
        QMetaObject::invokeMethod(
            gStreamingRoot, [handover = m_handover] { delete handover->stream; }, Qt::QueuedConnection);
    }
}

void StreamedAttempt::deliver(std::shared_ptr<Outcome> outcome) {
    if (isFinished()) {
        return;
    }
    m_outcome = std::move(outcome);
    m_outcome->result.receivedNs = steadyClockNs();
    Q_EMIT finished();
}

StreamResult StreamedAttempt::takeResult() {
    if (!m_outcome) {
        throw CompletionFailure("the stream has not ended");
    }
    switch (m_outcome->kind) {
    case Outcome::Kind::Timeout:
        throw CompletionTimeout();
    case Outcome::Kind::Failure:
        throw CompletionFailure(m_outcome->failure.toStdString());
    case Outcome::Kind::Answered:
        break;
    }
    return std::move(m_outcome->result);
}

int openStreamedAttempts() {
    return gOpenAttempts.load();
}

void setBeforeHandOverForTests(void (*hook)()) {
    gBeforeHandOver.store(hook);
}

QCoro::Task<StreamResult> streamCompletion(QString sessionKey, QByteArray body,
                                           std::chrono::milliseconds timeout) {
    std::unique_ptr<StreamedAttempt, LaterDeleter> attempt(new StreamedAttempt(sessionKey, body, timeout));
    if (!attempt->isFinished()) {
        co_await qCoro(attempt.get(), &StreamedAttempt::finished);
    }
    StreamResult result = attempt->takeResult();
    if (result.unreadableEvents > 0) {
        // The answer goes on with what could be read; the log keeps that some of it could not.
        logLine(QStringLiteral("streamCompletion: %1 of %2 events skipped, unreadable (first: %3)")
                    .arg(result.unreadableEvents)
                    .arg(result.dataEvents)
                    .arg(result.firstUnreadable));
        if (!result.error && result.text.isEmpty() && result.transcript.isEmpty() &&
            result.audioBytes.isEmpty()) {
            // Nothing readable came at all: that is no answer, not an empty one.
            result.error = unreadableStreamMessage();
        }
    }
    co_return result;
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
