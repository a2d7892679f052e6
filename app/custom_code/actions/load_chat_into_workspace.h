#pragma once
// Reopens a stored chat in the workspace: one window per provider with its exchanges newest
// first, the window width for the screen, and the chat as the current chat.

#include <QString>
#include <qcoro/qcorotask.h>

namespace solvane {

// Chat id 0 changes nothing. Any other chat that exists becomes the current chat with what is
// stored of it, also when a run ended in the middle of a send: an answer that never arrived
// (a row still "loading" that no send of this run waits for, or a prompt without any answer
// row) is shown as interrupted, in the text the repair of such rows stores. The answers a
// running send still waits for are left out (they are stored when they arrive). A chat
// without a prompt opens with no window. A chat that is not stored, or a failing query, throws
// and leaves the app state as it was.
QCoro::Task<> loadChatIntoWorkspace(qint64 chatId, double width);

// The catalogue's display name of a model id, else the id itself.
QString reopenFriendlyName(const QString& modelId);

// The name of the window that holds prompts whose models are not stored: a run that ended
// after the prompt was stored and before its answer rows were leaves no trace of them.
QString unknownModelName();

} // namespace solvane
