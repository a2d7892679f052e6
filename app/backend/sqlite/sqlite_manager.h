#pragma once

#include "backend/sqlite/sqlite_database.h"
#include "backend/sqlite/sqlite_row.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

// The single manager of the open local database: the shared file "solvane_local.db" until a
// user signs in, then that user's own "solvane_<uid>.db". Every file starts as a copy of the
// seed asset; every open runs the schema step. Used on the UI thread only.
//
// database() hands out the handle of the open database. Work that must stay on one user's
// database (a send) keeps the handle it started with; everything else reads database() at the
// moment it runs.
class SQLiteManager {
public:
    // The one manager; creating it opens nothing.
    static SQLiteManager& instance();

    // The open database. Throws SqliteError before the first open and while a switch to
    // another user's file is under way.
    static std::shared_ptr<SqliteDatabase> database();

    // Prepares the database layer, opens the shared database (seeding it when the file is
    // missing) and runs the schema step. Errors are passed on.
    static QCoro::Task<void> initialize();
    // The same three steps for the database named `name`; the previous database is not closed.
    QCoro::Task<void> reopen(QString name);

    // The schema step on the open database (or on `db`); never fails, writes one log line.
    static QCoro::Task<void> ensureSolvaneSchema();
    static QCoro::Task<void> ensureSolvaneSchema(std::shared_ptr<SqliteDatabase> db);
    // Binds the SQLite library and settles the databases folder, once per process.
    static void ensureDesktopFactory();
    // Finds or seeds the file of database `name` in the databases folder and opens it.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> initializeDatabaseFromDbFile(QString name);

    // The databases folder (valid after ensureDesktopFactory) and the asset the files start from.
    static QString databasesFolder();
    static QString seedAssetPath();
    // Lets go of the open database; a holder of its handle keeps it open.
    static void closeDatabase();

    // Chat, prompt and answer queries on the open database (see sqlite_queries.h).
    QCoro::Task<std::vector<GetAllChatsRow>> getAllChats(int starredOnly, QString searchText);
    QCoro::Task<std::vector<GetResponsesByChatRow>> getResponsesByChat(qint64 chatId);
    QCoro::Task<std::vector<GetLastInsertIdRow>> getLastInsertId();
    QCoro::Task<void> createChat(qint64 chatId);
    // Returns the new prompt's id, read in the same worker job as the insert.
    QCoro::Task<qint64> savePrompt(qint64 chatId, QString mediaPaths, QString promptText);
    QCoro::Task<void> saveAiResponse(qint64 promptId, qint64 chatId, QString modelName,
                                     QString privacyStatus);
    QCoro::Task<void> updateAiResponse(qint64 promptId, QString modelName, QString responseText,
                                       QString status, QString privacyStatus, QString responseType,
                                       QString mediaUrl);
    QCoro::Task<void> toggleStarred(qint64 chatId);
    QCoro::Task<void> deleteChat(qint64 chatId);
    QCoro::Task<void> updateChatTitle(qint64 chatId, QString title);

    // Tests: forget the open database and the prepared layer (so a new application-data
    // override takes effect), and observe the seed copy after each chunk written (an exception
    // thrown by the observer interrupts the copy).
    static void resetForTests();
    static void setSeedWriteObserverForTests(std::function<void(qint64 bytesWritten)> observer);

private:
    SQLiteManager() = default;
};

// Switches the open database to the user's own file. An empty id changes nothing. A user id
// that is not 1 to 128 letters, digits, "-" or "_", or a file that cannot be seeded or opened,
// is logged as "openUserDatabase failed: ..." and the shared database is opened instead; an
// error of that fallback reaches the caller.
QCoro::Task<void> openUserDatabase(QString uid);

// Removes the user's own database file (with its journal files) after the account was deleted.
// When it is the open database, it is closed first (work still running on it fails from then on)
// and the shared database is opened in its place. Returns whether no file of it is left; a
// failure is logged.
QCoro::Task<bool> removeUserDatabase(QString uid);
