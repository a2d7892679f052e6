#pragma once
// The engine's entry for one send: briefing, masker, first chat title, editor instruction,
// history, user content, the "thinking" windows, the pending answer rows, and one model call
// per model started 120 ms apart. Returns once every call has been started.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

namespace solvane {

// Never fails towards the caller: a failure before the windows were published is logged; one
// after it turns every window and answer row of the send that is still waiting into the
// error form.
QCoro::Task<> fireParallelOpenRouterRequests(QString sessionKey, QString prompt, qint64 chatId,
                                             qint64 promptId, QStringList modelIds,
                                             QStringList zeroRetentionIds, double screenWidth,
                                             QString attachmentPaths);

// The first title of a new chat: the prompt's first non-blank line, white space folded, at
// most 50 characters (cut at a late space) with "…".
QString fallbackChatTitle(const QString& prompt);

// "HH:mm - dd-MM-yyyy" and "Prompt dd-MM-yyyy HH-mm-ss".
QString headerTimestamp(const QDateTime& now);
QString promptLabelFor(const QDateTime& now);

// The local clock of a send; tests put in a fixed one (nullptr: the system clock).
void setSendClockForTests(std::function<QDateTime()> clock);

// Called on the thread that masks a send's texts, just before it does (nullptr: nothing).
void setSendMaskingObserverForTests(std::function<void()> observer);

} // namespace solvane
