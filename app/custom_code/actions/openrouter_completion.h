#pragma once
// One chat-completions request over HTTP: streamed (text and audio output) or as one plain POST
// (image output). Each request uses a network client of its own, closed when it ends; streamed
// ones are carried and read on the streaming thread.

#include "custom_code/functions/openrouter_stream_parser.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace solvane {

// The response head, a line of the stream or a whole plain request took too long.
struct CompletionTimeout : std::runtime_error {
    CompletionTimeout()
        : std::runtime_error("Connection timeout") {}
};

// The connection failed, or the stream was not valid UTF-8.
struct CompletionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Streamed answers are read in pieces of at most kStreamPieceBytes, and in one event-loop turn
// only until kStreamReadBudget is spent (all streams together); what arrived beyond that is read
// in the following turns, so a burst of data never holds the streaming thread for long.
inline constexpr qint64 kStreamPieceBytes = 16 * 1024;
inline constexpr std::chrono::milliseconds kStreamReadBudget{1};

namespace detail {
struct StreamHandover;
}

// One streamed attempt. Its request, its reading and the parsing of its events run on the
// streaming thread (one thread for the process, shared by every attempt); this object, on the
// UI thread that made it, gets only the outcome, once, with `finished`. Destroying it ends the
// attempt there: nothing is handed over after, also when the outcome was already on its way.
// Made on the application's thread only.
class StreamedAttempt : public QObject {
    Q_OBJECT
public:
    StreamedAttempt(const QString& sessionKey, const QByteArray& body, std::chrono::milliseconds timeout,
                    QObject* parent = nullptr);
    ~StreamedAttempt() override;

    // The outcome has arrived (`finished` was emitted, or the attempt could not start at all:
    // then it is finished when made and emits nothing).
    bool isFinished() const { return m_outcome != nullptr; }
    // The answer, once finished: throws CompletionTimeout or CompletionFailure as
    // streamCompletion() does.
    StreamResult takeResult();

    // The outcome from the streaming thread (its queued hand-over).
    struct Outcome;

Q_SIGNALS:
    void finished();

private:
    friend struct detail::StreamHandover;
    void deliver(std::shared_ptr<Outcome> outcome);

    std::shared_ptr<detail::StreamHandover> m_handover;
    std::shared_ptr<Outcome> m_outcome;
};

// Attempts still open on the streaming thread: started and neither ended nor dropped there yet.
int openStreamedAttempts();

// Tests: called on the streaming thread just before an attempt's outcome is handed over (null:
// nothing), so a test can have the owner go at that very moment.
void setBeforeHandOverForTests(void (*hook)());

// Streams one completion. Every answer the server gives comes back as a result (an error
// status in `error` and `httpStatus`); a time-out throws CompletionTimeout and any other
// failure CompletionFailure. A 200 answer that ends without "[DONE]" and without any data
// event is the error "empty response".
QCoro::Task<StreamResult> streamCompletion(QString sessionKey, QByteArray body,
                                           std::chrono::milliseconds timeout);

struct PlainResponse {
    int status = 0;
    QByteArray body;
    QString contentType;
};

// One POST that must finish within `totalTimeout` (CompletionTimeout otherwise).
QCoro::Task<PlainResponse> postCompletion(QString sessionKey, QByteArray body,
                                          std::chrono::milliseconds totalTimeout);

} // namespace solvane
