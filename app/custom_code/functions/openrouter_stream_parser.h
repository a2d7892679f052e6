#pragma once
// Reading of a streamed chat completion: the body is cut into lines (LF, CR or CRLF, also
// when the CR and the LF arrive in different chunks), every line is checked as strict UTF-8,
// and each "data:" line is applied to a StreamResult on its own.

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace solvane {

// What one streamed request produced. `httpStatus` is kept beside the error text so that the
// retry decision does not depend on the wording of the server's message.
struct StreamResult {
    QString text;
    QString provider;
    QString transcript;
    QByteArray audioBytes;
    std::optional<QString> error;
    std::shared_ptr<const nlohmann::json> usage; // the last "usage" object seen, or null
    int httpStatus = 0;
    bool sawDone = false;   // "[DONE]" arrived
    bool sawFinish = false; // a choice gave its "finish_reason": the model's answer is whole
    int dataEvents = 0;     // "data:" lines with a non-empty payload
    // "data:" lines whose payload is not JSON: skipped, but counted, and the first one's
    // parser message kept, so the answer that goes on without them leaves a trace.
    int unreadableEvents = 0;
    QString firstUnreadable;
    // An event brought half of a surrogate pair: the texts are checked for halves still alone
    // when the reading ends (a check that would otherwise walk every answer once more).
    bool loneHalves = false;
    // When the streaming thread had read the last of the body and when the caller's thread
    // received the result (steady clock, ns since its epoch; 0 when not streamed): the stream's
    // own part of an answer's end, for the bench that breaks that time down.
    qint64 readEndedNs = 0;
    qint64 receivedNs = 0;
};

// The message of an error answer's body: "error"."message" (or "error" itself when it is a
// text) of a JSON object, or none when the body says nothing of the kind. Used for answers
// that are not a stream of events, whatever their status.
std::optional<QString> serverErrorMessage(const QByteArray& body);

// A lone half of a UTF-16 surrogate pair left at the end of a stream's text (its other half
// never came) becomes U+FFFD, so no invalid text reaches the database.
void closeLoneSurrogates(QString& text);

// The text form of a JSON value as the product shows it: a string as it is, numbers and
// booleans in their usual writing, anything else as compact JSON.
QString jsonTextOf(const nlohmann::json& value);

// Cuts a byte stream into lines. A CR at the end of one chunk followed by an LF at the start
// of the next counts as one line break.
class SseLineSplitter {
public:
    // Calls onLine for every complete line in order; stops early (and returns false) when
    // onLine returns false.
    bool feed(const char* data, qsizetype size, const std::function<bool(const QByteArray&)>& onLine);
    // The unterminated rest of the stream, if any (called once at the end).
    bool finish(const std::function<bool(const QByteArray&)>& onLine);

private:
    QByteArray m_pending;
    bool m_lastWasCr = false;
};

// The outcome of handling one line.
enum class StreamStep {
    Continue, // keep reading
    Done,     // "[DONE]": the answer is complete
    Stop,     // an error event or the abandon rule ended the reading
};

// Thrown when a line is not valid UTF-8: the stream is cancelled like on a network failure.
struct StreamDecodeError {
    QString message;
};

// Applies one line (already split, without its line break) to the result. `elapsedMs` is the
// time since the request started; when more than `abandonAfterWholeSeconds` whole seconds have
// passed the reading stops with the abandon message, before the line is looked at.
StreamStep applyStreamLine(StreamResult& result, const QByteArray& line, qint64 elapsedMs,
                           qint64 abandonAfterWholeSeconds, qint64 msPerSecond = 1000);

// The message of the abandon rule.
QString streamAbandonedMessage();
// The error of a stream none of whose events could be read.
QString unreadableStreamMessage();
// The error of an event whose JSON nests deeper than the program reads from outside.
QString streamEventTooDeepMessage();

// Splitter and line handling together: feed raw chunks as they arrive.
class StreamReader {
public:
    StreamReader(std::function<qint64()> elapsedMs, qint64 abandonAfterWholeSeconds, qint64 msPerSecond)
        : m_elapsedMs(std::move(elapsedMs))
        , m_abandonAfter(abandonAfterWholeSeconds)
        , m_msPerSecond(msPerSecond) {}

    // Returns the step of the last line handled; Continue while more is wanted. Throws
    // StreamDecodeError for a line that is not valid UTF-8. `linesSeen` grows by the number of
    // complete lines handled.
    StreamStep feed(const QByteArray& chunk, int* linesSeen = nullptr);
    // The body has ended: its unterminated last line, if any, is the last line.
    StreamStep finish();
    // The body broke off: an unterminated last line is a fragment and is dropped; the reading
    // ends with the lines that came whole.
    StreamStep finishBrokenOff();

    StreamResult& result() { return m_result; }

private:
    StreamStep handle(const QByteArray& line);
    // The reading is over: halves of surrogate pairs still alone are closed.
    void seal();

    SseLineSplitter m_splitter;
    StreamResult m_result;
    std::function<qint64()> m_elapsedMs;
    qint64 m_abandonAfter;
    qint64 m_msPerSecond;
    StreamStep m_step = StreamStep::Continue;
};

} // namespace solvane
