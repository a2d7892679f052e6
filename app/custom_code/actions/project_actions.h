#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

// The user's projects, their facts and the project tag of a chat, kept in the open local
// database. Each action guards its whole body: an error is written as one log line
// "<action> failed: <error>" and the action returns a neutral value; the writers return false
// then (true when nothing failed, a blank name or text included), so a screen can say so. Statements run one
// by one, without a transaction; those that ran before an error stay done.

// Adds a project with the trimmed name; a blank name does nothing.
QCoro::Task<bool> createProject(QString name);
// What became of a new project: stored, nothing to store (the name was blank), or not stored
// because the database failed (logged as createProject's failure).
enum class ProjectCreation { created, blankName, failed };
// createProject that tells its outcome, for a screen that must not pretend a failed save worked.
QCoro::Task<ProjectCreation> createProjectWithOutcome(QString name);
// Renames the project to the trimmed name (its updated_at unchanged); a blank name does nothing.
QCoro::Task<bool> renameProject(qint64 projectId, QString name);
// Deletes the project's facts, untags its chats (they stay in the history), then the project.
QCoro::Task<bool> deleteProject(qint64 projectId);
// Deletes every fact of the project; the project's updated_at is unchanged.
QCoro::Task<bool> clearProjectFacts(qint64 projectId);
// Adds (fact id below 1) or replaces a fact with the trimmed text, marked as the user's, and
// touches the project's updated_at. A blank text changes nothing at all.
QCoro::Task<bool> saveProjectFact(qint64 factId, qint64 projectId, QString text);
// Deletes the fact and touches the project's updated_at.
QCoro::Task<bool> deleteProjectFact(qint64 factId, qint64 projectId);
// Tags the chat with the project and touches the project's updated_at; a project id of 0 or
// below leaves the chat as it is.
QCoro::Task<void> setChatProject(qint64 chatId, qint64 projectId);

// Every project, most recently changed first, as a map: "id", "name" ("" when none),
// "factCount", "facts" (maps "id", "text", "editedByUser", newest first), "chats" (maps "id",
// "title" trimmed or "Untitled chat", newest first) and "chatCount". When the chats cannot be
// read, every project comes with no chats; any other failure gives an empty list.
QCoro::Task<QList<QVariantMap>> loadProfileProjects();
