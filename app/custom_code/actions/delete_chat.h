#pragma once
// Deleting a stored chat with everything that belongs to it.

#include <QString>
#include <qcoro/qcorotask.h>

namespace solvane {

// Deletes the chat, its prompts, its answers and its masked values in one transaction (a
// database error reaches the caller and nothing is deleted), then the files saved for it: its
// folder under "SOLVANE Media" (attachments, generated pictures and audio). Exported PDFs and
// table files stay: they were saved by the user and are not tied to the chat. When the chat is
// the one open in the workspace, the workspace starts a new session (no windows, no current
// chat), so the next send opens a new chat instead of writing into the deleted one.
// Returns false when the rows are gone but the folder could not be removed completely
// (logged as "deleteChat: files left: ..."), true otherwise.
QCoro::Task<bool> deleteChatWithFiles(qint64 chatId);

// The chat's media folder: Documents/SOLVANE Media/<chat id> (it may not exist).
QString chatMediaFolder(qint64 chatId);

} // namespace solvane
