#pragma once
// Answer rows are inserted "loading" when a send starts and completed when the answer arrives.
// A process that ends in between (a crash, a kill, a power cut) leaves them "loading" for good;
// such rows would be skipped by every reload, and a chat made only of them could not be opened.
// So when a database is opened, every "loading" row that no send of this run owns becomes an
// error row that says the answer was interrupted.

#include "backend/sqlite/sqlite_database.h"

#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace solvane {

// The error shown and stored for such a row (after "Error: ").
QString interruptedAnswerMessage();

// The whole text such a row gets: the stamp line every answer starts with (the model's display
// name, the time the row was stored, the zero-retention mark) and the error.
QString interruptedAnswerText(const QString& displayName, const QString& storedAt,
                              const QString& privacyStatus);

// Marks the answer rows of prompt `promptId` in the database file `databasePath` as owned by a
// running send for as long as the returned handle (or a copy) lives. UI thread only.
std::shared_ptr<void> claimPendingAnswers(const QString& databasePath, qint64 promptId);

// The prompts of that database file whose answers a running send owns now. UI thread only.
QSet<qint64> promptsWithPendingAnswers(const QString& databasePath);

// Turns the "loading" rows that no send of this run owns into error rows, in one transaction;
// returns how many. Never fails: an error is logged and 0 returned.
QCoro::Task<int> repairInterruptedAnswers(std::shared_ptr<SqliteDatabase> db);

} // namespace solvane
