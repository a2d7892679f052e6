#pragma once

#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_row.h"

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

// The chat, prompt and answer statements, run on a given database handle. SQLiteManager's
// operations of the same names run them on the open database; a send that must stay on the
// database it began with calls these with the handle it holds. Every value is a bound
// parameter; texts are stored and compared exactly as given. Database errors reach the caller.
namespace solvane::sqlite_queries {

// Chats whose title contains `searchText` (ASCII letters compared without case; "%", "_" and
// "\" are matched as themselves, not as wildcards), only starred ones when `starredOnly` is 1;
// newest updated_at first, chats never changed last; chats without a title never.
QCoro::Task<std::vector<GetAllChatsRow>> getAllChats(std::shared_ptr<SqliteDatabase> db, int starredOnly,
                                                     QString searchText);
// The chat's answers with their prompt's text, oldest first.
QCoro::Task<std::vector<GetResponsesByChatRow>> getResponsesByChat(std::shared_ptr<SqliteDatabase> db,
                                                                   qint64 chatId);
// A chat as stored, for reopening it: its answers with their prompt's text, and one row for each
// of its prompts that has no answer at all (only "prompt_id", "prompt_text" and "created_at"
// set), oldest first, read in one statement. A chat that exists but has neither gives one row
// whose columns are all none; a chat that does not exist gives no row.
QCoro::Task<std::vector<GetResponsesByChatRow>> getChatForWorkspace(std::shared_ptr<SqliteDatabase> db,
                                                                    qint64 chatId);
// The row id of the last insert on the connection, whoever made it.
QCoro::Task<std::vector<GetLastInsertIdRow>> getLastInsertId(std::shared_ptr<SqliteDatabase> db);
QCoro::Task<void> createChat(std::shared_ptr<SqliteDatabase> db, qint64 chatId);
// Returns the new prompt's id, read in the same worker job as the insert.
QCoro::Task<qint64> savePrompt(std::shared_ptr<SqliteDatabase> db, qint64 chatId, QString mediaPaths,
                               QString promptText);
// Inserts the model's answer row, "loading" with an empty text, until the answer arrives.
QCoro::Task<void> saveAiResponse(std::shared_ptr<SqliteDatabase> db, qint64 promptId, qint64 chatId,
                                 QString modelName, QString privacyStatus);
// The statement of saveAiResponse, for a transaction.
SqliteStatement saveAiResponseStatement(qint64 promptId, qint64 chatId, QString modelName,
                                        QString privacyStatus);
QCoro::Task<void> updateAiResponse(std::shared_ptr<SqliteDatabase> db, qint64 promptId, QString modelName,
                                   QString responseText, QString status, QString privacyStatus,
                                   QString responseType, QString mediaUrl);
// The statement of updateAiResponse, for a transaction.
SqliteStatement updateAiResponseStatement(qint64 promptId, QString modelName, QString responseText,
                                          QString status, QString privacyStatus, QString responseType,
                                          QString mediaUrl);
QCoro::Task<void> toggleStarred(std::shared_ptr<SqliteDatabase> db, qint64 chatId);
// Deletes the chat with its prompts, its answers and its masked values, in one transaction:
// either all of it goes or nothing does.
QCoro::Task<void> deleteChat(std::shared_ptr<SqliteDatabase> db, qint64 chatId);
QCoro::Task<void> updateChatTitle(std::shared_ptr<SqliteDatabase> db, qint64 chatId, QString title);

// The LIKE pattern (with "\" as the escape character) that matches every text containing
// `text` literally.
QString likeContainsPattern(const QString& text);

} // namespace solvane::sqlite_queries

// The text with every single quote doubled, for a text written into an SQL literal. The
// statements here never take values that way: they bind the plain text.
QString sqlSafe(const QString& text);

// A stored timestamp as local time: a text without "Z" and without "+" is read as UTC. None,
// blank or unreadable text gives none.
std::optional<QDateTime> parseSqliteDate(const std::optional<QString>& text);
