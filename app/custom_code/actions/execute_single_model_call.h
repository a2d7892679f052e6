#pragma once
// One model's part of a send: the request (streamed, or one plain POST for image output), the
// retries, the usage of every attempt, the returned media, the restore of masked values, the
// editor's fact and title blocks, the table files, the window patch and the stored answer.

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class Masker;
class SqliteDatabase;

namespace solvane {

// Everything the send hands to one model call.
struct ModelCall {
    QString sessionKey;
    qint64 chatId = 0;
    QString headerTimestamp;
    QSet<qint64> offeredFactIds; // editor model only
    qint64 projectId = 0;        // editor model only
    int windowIndex = 0;
    QString prompt;     // unmasked
    QString firstTitle; // editor model only
    QString promptLabel;
    qint64 promptId = 0;
    QString privacyStatus;
    QStringList earlierTypes; // the provider's lists, newest first
    QStringList earlierMedia;
    QStringList earlierExchanges;
    QString modelId;
    nlohmann::ordered_json messages;
    std::shared_ptr<const Masker> masker; // none when masking is off
    QString maskNote;
    QString transcript; // the provider's earlier answers as one text
    int sendNumber = 0;
    QString displayName;
    // The database the send started on; answers, usage and edits go there even when another
    // user's database has been opened since.
    std::shared_ptr<SqliteDatabase> database;
    // Set once the call has patched its window.
    bool windowPatched = false;
    // The usage of the attempt whose outcome becomes the answer: written with the answer row in
    // one transaction, so a crash cannot keep the one without the other.
    nlohmann::ordered_json answerUsage;
    // Keeps the answer rows of this send marked as owned by a running send (see
    // interrupted_answers.h) while any of its calls is alive.
    std::shared_ptr<void> pendingClaim;
};

// Never fails towards its caller: every outcome ends in a window patch (while the send is the
// newest and the window still waits for this call) and an update of the answer row.
QCoro::Task<> executeSingleModelCall(ModelCall call);

// The stamped error text and the window fields of a failed call; also used by the send when
// it fails after publishing its windows.
QString stampedErrorText(const ModelCall& call, const QString& error);
QCoro::Task<> finishWithError(ModelCall& call, QString error);

// Whether window `index` is still the "thinking" window this call's send created for
// `modelId`. A chat load or a new session replaces the windows without starting a send; their
// windows are never "thinking", so a late answer never lands in another chat's window.
bool windowAwaitsCall(int sendNumber, int index, const QString& modelId);

// Number of model calls that have started and not yet stored their answer.
int runningModelCalls();

// Told on the UI thread, just before a window is patched with a finished answer, the text the
// window will show for it (its newest exchange): the answer view starts reading a long one at
// once, beside the other answers still finishing, rather than when its own display job's turn
// comes. Set by the answer view; none unless set.
using ShownAnswerHook = std::function<void(const QString& shown)>;
void setShownAnswerHook(ShownAnswerHook hook);

// The steps of finishing an answer, told as each ends (on the thread that ran it) to a bench
// that breaks down the time from an answer's last byte to its window: "stream read" (the
// streaming thread has read the body's end), "stream received" (the call's thread has the
// result), "stream ended" (the call goes on), "restored", "reply blocks", "table files",
// "window fields", "window patched", "row stored". `atNs` is when the step ended, on the steady
// clock (CLOCK_MONOTONIC on Linux).
using AnswerStepObserver = std::function<void(const QString& modelId, const char* step, qint64 atNs)>;
void setAnswerStepObserverForBench(AnswerStepObserver observer);

} // namespace solvane
