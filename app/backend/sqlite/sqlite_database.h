#pragma once

#include "backend/sqlite/sqlite_row.h"

#include <QString>
#include <QVariantList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An error reported by SQLite (or by this layer before a statement reached SQLite).
class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const std::string& message, int code = 0)
        : std::runtime_error(message)
        , code_(code) {}
    // SQLite's (extended) result code; 0 when the error did not come from SQLite.
    int code() const { return code_; }

private:
    int code_;
};

// One statement with its bound parameters, for a transaction.
struct SqliteStatement {
    QString sql;
    QVariantList params;
};

// One connection to one database file, served by its own worker thread that runs one
// statement at a time. Every operation is awaited from the calling thread and resumes there
// through that thread's event loop. Every value is a bound parameter: a QVariantList of
// invalid/nullptr (NULL), bool, integers, double, QString (stored as given, UTF-8) or
// QByteArray (blob). Each call runs exactly one statement; a text holding a second one is
// refused.
//
// Whoever holds the shared pointer keeps the connection open: work that began on a database
// stays on that database even after the application has switched to another file. The
// connection closes when the last holder lets go.
class SqliteDatabase : public std::enable_shared_from_this<SqliteDatabase> {
public:
    enum class OpenMode { ReadWrite, ReadWriteCreate };

    // Opens the database at `path` on a new worker thread. Throws SqliteError when the library
    // cannot be loaded or the file cannot be opened.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> open(QString path,
                                                             OpenMode mode = OpenMode::ReadWrite);

    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const QString& path() const { return path_; }

    // The rows the statement returns, in order.
    QCoro::Task<std::vector<SqliteRow>> query(QString sql, QVariantList params = {});
    // query() for a result of megabytes of text (a long chat's answers): its values are made
    // into rows on a pool thread, not on the awaiting one (20-30 ms of the UI thread's time for
    // a chat of sixteen models with 60,000 characters each), and the worker is free meanwhile.
    QCoro::Task<std::vector<SqliteRow>> queryLarge(QString sql, QVariantList params = {});
    // Runs the statement; returned rows are dropped.
    QCoro::Task<void> execute(QString sql, QVariantList params = {});
    // Runs an insert and returns that insert's row id, read in the same worker job so that no
    // other statement can come in between.
    QCoro::Task<qint64> insert(QString sql, QVariantList params = {});
    // Run an update or delete and return the number of rows changed.
    QCoro::Task<int> update(QString sql, QVariantList params = {});
    QCoro::Task<int> remove(QString sql, QVariantList params = {});
    // Runs the statements in order as one transaction, in one worker job: either all of them
    // take effect or, when one fails (its error reaches the caller), none. A process killed
    // meanwhile leaves the file as it was before. Returns each statement's count of changed rows.
    QCoro::Task<std::vector<int>> transaction(std::vector<SqliteStatement> statements);

    // Tests: after every job of every database, a copy of that database is written into
    // `folder` (as snapshot_<n>.db, n counting from 1) - the file as a process killed at that
    // moment would leave it. An empty folder ends it.
    static void setSnapshotFolderForTests(const QString& folder);

    // Ends the work on this database, on the thread that awaits it: statements already handed
    // to the worker finish and their coroutines resume inside this call (a coroutine would
    // otherwise wait for a resumption that no event loop delivers any more); every statement
    // asked for from then on fails at once with SqliteError "database is closed", so
    // background work (fact edits, usage rows) runs to its end. Holders keep the object;
    // the file is closed when the last one lets go.
    void close();
    bool isClosed() const;
    // close() for every database of the process; runs by itself when the application object
    // goes away, so no coroutine is left suspended on a database at exit.
    static void closeAll();

    class Worker;

private:
    explicit SqliteDatabase(QString path);

    QString path_;
    std::unique_ptr<Worker> worker_;
};
