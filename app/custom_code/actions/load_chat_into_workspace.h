#pragma once
// Reopens a stored chat in the workspace: one window per provider with its exchanges newest
// first, the window width for the screen, and the chat as the current chat.

#include <QString>
#include <qcoro/qcorotask.h>

namespace solvane {

// Chat id 0, or a chat without a complete answer, changes nothing. A failing query reaches the
// caller and leaves the app state as it was.
QCoro::Task<> loadChatIntoWorkspace(qint64 chatId, double width);

// The catalogue's display name of a model id, else the id itself.
QString reopenFriendlyName(const QString& modelId);

} // namespace solvane
