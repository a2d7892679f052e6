/*
 * Keeps the process's one current SqliteDatabase and the folder its files live in, both as
 * file-level state. ensureDesktopFactory must succeed first: it loads the SQLite library and fixes
 * the databases folder. reopen then seeds a missing file from the bundled asset, opens it,
 * publishes it as the current database, brings the schema up to date and repairs interrupted
 * answers. openUserDatabase switches to a per-user file "solvane_<uid>", falling back to the
 * shared file on any failure; removeUserDatabase deletes a user's file and its side files. Each
 * query method takes the current handle from database() and forwards to sqlite_queries.
 */
#include "backend/sqlite/sqlite_manager.h"

#include "backend/sqlite/sqlite_library.h"
#include "backend/sqlite/sqlite_queries.h"
#include "custom_code/actions/interrupted_answers.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/known_folders.h"
#include "flutter_flow/solvane_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// The shared file's name without extension; initialize opens it as <folder>/solvane_local.db.
const QString kSharedDatabaseName = QStringLiteral("solvane_local");
const QString kSeedAsset = QStringLiteral("assets/sqlite_db_files/solvane_local.db");
// Longest user id accepted. Database names may be 16 characters longer, room for the "solvane_"
// prefix: a 128-character id gives a 136-character name, within the 144 allowed.
constexpr qsizetype kMaxUserIdLength = 128;

// The handle every query method uses; replaced by reopen and emptied by closeDatabase, while
// holders of an earlier copy keep their connection.
std::shared_ptr<SqliteDatabase> openDatabase;
// Set by ensureDesktopFactory once the library has loaded and folder is known; reset only by
// resetForTests.
bool layerPrepared = false;
QString folder;
std::function<void(qint64)> seedObserver;

// Letters, digits, "-" and "_" only, checked by hand: a pattern would be compiled before the first
// frame (the start-up opens the shared database), and its "$" would let a final line break through.
bool isSafeNamePart(const QString& text, qsizetype maxLength) {
    // Compares UTF-16 code units against ASCII ranges, so accented letters and every other
    // non-ASCII character are refused.
    const auto allowed = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'-';
    };
    // Empty text is refused, and the length counts UTF-16 units: with maxLength 128, a
    // 129-character id fails.
    return !text.isEmpty() && text.size() <= maxLength && std::all_of(text.cbegin(), text.cend(), allowed);
}

// Copies the seed to `path` through a temporary file in the same folder, renamed into place
// only once it is complete and on disk: a crash never leaves a truncated database behind,
// and the next open seeds again.
void writeSeed(const QString& path) {
    // The whole seed is read into memory before the temporary file is created, so a read failure
    // leaves nothing on disk.
    QFile seed(SQLiteManager::seedAssetPath());
    if (!seed.open(QIODevice::ReadOnly)) {
        throw SqliteError(
            ("cannot read the seed database " + seed.fileName() + ": " + seed.errorString()).toStdString());
    }
    const QByteArray bytes = seed.readAll();
    seed.close();

    // The temporary lies in the same folder as the target so that the final rename stays on one
    // file system.
    const QString temporary = path + QStringLiteral(".seeding");
    QFile out(temporary);
    // Given to open so that a newly created file starts owner-only; setPermissions below covers a
    // file that already existed.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly)) {
        throw SqliteError(("cannot create " + temporary + ": " + out.errorString()).toStdString());
    }
    try {
        // The file holds the user's private texts in clear: readable by the user alone, also
        // when a leftover temporary file of an earlier attempt is reused.
        out.setPermissions(ownerOnly);
        // Writing in 64 KiB pieces lets seedObserver follow the progress: a 200 KiB seed reports
        // 65536, 131072, 196608 and then 204800 bytes.
        constexpr qsizetype chunk = 64 * 1024;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const qsizetype n = std::min(chunk, bytes.size() - written);
            if (out.write(bytes.constData() + written, n) != n) {
                throw SqliteError(("cannot write " + temporary + ": " + out.errorString()).toStdString());
            }
            written += n;
            if (seedObserver) {
                seedObserver(written);
            }
        }
        // flush only hands Qt's buffer to the operating system; fsync below forces the data to
        // disk, so the rename never publishes bytes still held in memory.
        if (!out.flush()) {
            throw SqliteError(("cannot write " + temporary + ": " + out.errorString()).toStdString());
        }
#ifndef _WIN32
        // Skipped on Windows, where only the flush above is done.
        if (::fsync(out.handle()) != 0) {
            throw SqliteError(("cannot flush " + temporary + " to disk").toStdString());
        }
#endif
        out.close();
        // QFile::rename returns false when path already exists; the caller seeds only a missing
        // file.
        if (!QFile::rename(temporary, path)) {
            throw SqliteError(("cannot move the seeded database into place at " + path).toStdString());
        }
    } catch (...) {
        out.close();
        QFile::remove(temporary);
        throw;
    }
}

} // namespace

// Created on first call; the state it works on lives in the file-level variables, shared with the
// static members.
SQLiteManager& SQLiteManager::instance() {
    static SQLiteManager manager;
    return manager;
}

// Returns a copy of the handle, so the caller's work stays on this connection even if
// closeDatabase or reopen replaces it meanwhile.
std::shared_ptr<SqliteDatabase> SQLiteManager::database() {
    if (!openDatabase) {
        throw SqliteError("the local database is not open");
    }
    return openDatabase;
}

// Does nothing after a success; when the library fails to load or the data folder is unknown it
// throws, layerPrepared stays false, and a later call tries again.
void SQLiteManager::ensureDesktopFactory() {
    if (layerPrepared) {
        return;
    }
    // Called for its effect alone: the library is loaded here, so a load failure surfaces before
    // any folder or file is touched.
    solvane::sqlite_detail::sqliteApi();
    const QString appData = solvane::KnownFolders::applicationData();
    if (appData.isEmpty()) {
        throw SqliteError("the application data folder is unknown");
    }
    // The folder is not created here; initializeDatabaseFromDbFile makes it before the first seed.
    folder = QDir(appData).filePath(QStringLiteral("databases"));
    layerPrepared = true;
}

// Empty until ensureDesktopFactory has succeeded, and again after resetForTests.
QString SQLiteManager::databasesFolder() {
    return folder;
}

QString SQLiteManager::seedAssetPath() {
    return QDir(solvane::KnownFolders::assets()).filePath(kSeedAsset);
}

// Drops only this module's reference without calling close(); the connection stays open while
// other holders keep it.
void SQLiteManager::closeDatabase() {
    openDatabase.reset();
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> SQLiteManager::initializeDatabaseFromDbFile(QString name) {
    // The name becomes part of a path: nothing but letters, digits, "-" and "_" may reach it.
    if (!isSafeNamePart(name, kMaxUserIdLength + 16)) {
        throw SqliteError(("invalid database name: " + name).toStdString());
    }
    // For example, the name "solvane_abc" becomes <folder>/solvane_abc.db.
    const QString path = QDir(folder).filePath(name + QStringLiteral(".db"));
    // An existing file is opened as it is; only a missing one is seeded, so a seed that failed and
    // removed its temporary is retried on the next open.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(folder);
        writeSeed(path);
    }
    // Opened in the default ReadWrite mode, so the file has to exist already, hence the seeding
    // above.
    auto db = co_await SqliteDatabase::open(path);
    co_return db;
}

QCoro::Task<void> SQLiteManager::reopen(QString name) {
    ensureDesktopFactory();
    auto db = co_await initializeDatabaseFromDbFile(name);
    // Published before the schema step, so that step, the answer repair and every other caller go
    // through the new handle.
    openDatabase = db;
    // ensureSolvaneSchema logs its failures rather than throwing, so reopen goes on to the repair
    // even when the schema step failed.
    co_await ensureSolvaneSchema(db);
    co_await solvane::repairInterruptedAnswers(db);
}

QCoro::Task<void> SQLiteManager::initialize() {
    const QString name = kSharedDatabaseName;
    // Goes through instance() because initialize is static; reopen prepares the layer first when
    // needed.
    co_await instance().reopen(name);
}

QCoro::Task<void> SQLiteManager::ensureSolvaneSchema() {
    // Copies the current handle, which may be null; the overload then logs "the local database is
    // not open".
    std::shared_ptr<SqliteDatabase> db = openDatabase;
    co_await ensureSolvaneSchema(db);
}

QCoro::Task<void> SQLiteManager::ensureSolvaneSchema(std::shared_ptr<SqliteDatabase> db) {
    // Each statement is idempotent (IF NOT EXISTS, INSERT OR IGNORE), so the list runs in full on
    // every start; CHECK (id = 1) keeps user_memory at a single row.
    static const QStringList creates = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS user_memory (\n"
                       "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
                       "  enabled INTEGER NOT NULL DEFAULT 0,\n"
                       "  about_me TEXT NOT NULL DEFAULT '',\n"
                       "  updated_at TEXT DEFAULT CURRENT_TIMESTAMP\n"
                       ");\n"),
        QStringLiteral("INSERT OR IGNORE INTO user_memory (id, enabled, about_me) VALUES (1, 0, '');"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS projects (\n"
                       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  name TEXT NOT NULL,\n"
                       "  created_at TEXT DEFAULT CURRENT_TIMESTAMP,\n"
                       "  updated_at TEXT DEFAULT CURRENT_TIMESTAMP\n"
                       ");\n"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS project_facts (\n"
                       "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                       "  project_id INTEGER NOT NULL,\n"
                       "  fact_text TEXT NOT NULL,\n"
                       "  edited_by_user INTEGER NOT NULL DEFAULT 0,\n"
                       "  created_at TEXT DEFAULT CURRENT_TIMESTAMP,\n"
                       "  updated_at TEXT DEFAULT CURRENT_TIMESTAMP\n"
                       ");\n"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_project_facts_project ON project_facts (project_id);"),
    };
    // The tables, and whether chats already has its project column, in one read.
    static const QString listTables = QStringLiteral(
        "SELECT name, (SELECT count(*) FROM pragma_table_info('chats') WHERE name = 'project_id') AS "
        "has_project_id FROM sqlite_master WHERE type = 'table' ORDER BY name;");
    // SQLite's ALTER TABLE ... ADD COLUMN has no IF NOT EXISTS form, hence the has_project_id
    // check before it runs.
    static const QString addProjectColumn =
        QStringLiteral("ALTER TABLE chats ADD COLUMN project_id INTEGER;");
    try {
        if (!db) {
            throw SqliteError("the local database is not open");
        }
        // One worker job for all of them: the program's window waits for this step, and every
        // job is a round trip between this thread and the database's.
        std::vector<SqliteStatement> statements;
        for (const QString& sql : creates) {
            statements.push_back(SqliteStatement{sql, {}});
        }
        co_await db->transaction(std::move(statements));
        const auto tables = co_await db->query(listTables);
        QStringList names;
        bool hasProjectId = false;
        // The subquery repeats the same has_project_id in every row, so any one row is enough to
        // set the flag.
        for (const SqliteRow& row : tables) {
            names.append(row.value(QStringLiteral("name")).toString());
            hasProjectId = hasProjectId || row.value(QStringLiteral("has_project_id")).toLongLong() > 0;
        }
        if (!hasProjectId) {
            co_await db->execute(addProjectColumn);
        }
        // Reaching this line means the column either existed or was just added, hence the fixed
        // "true".
        solvane::logLine(QStringLiteral("SOLVANE schema OK: ") + names.join(QStringLiteral(", ")) +
                         QStringLiteral(" | chats.project_id=true"));
    } catch (...) {
        // Every error, from the transaction onward, is logged and swallowed: callers never see a
        // schema failure, and a failed transaction leaves none of its statements applied.
        solvane::logLine(QStringLiteral("SOLVANE schema FAILED: ") + solvane::currentExceptionText());
    }
}

// Returns the module to its first state, so the next ensureDesktopFactory loads the library and
// picks the folder again.
void SQLiteManager::resetForTests() {
    openDatabase.reset();
    layerPrepared = false;
    folder.clear();
    seedObserver = nullptr;
}

// The observer is called after each chunk of a seed with the byte count written so far.
void SQLiteManager::setSeedWriteObserverForTests(std::function<void(qint64)> observer) {
    seedObserver = std::move(observer);
}

QCoro::Task<std::vector<GetAllChatsRow>> SQLiteManager::getAllChats(int starredOnly, QString searchText) {
    // Each wrapper copies the current handle first: it fails with "the local database is not open"
    // when none is open, and otherwise finishes on that connection even if another is opened
    // meanwhile.
    auto db = database();
    auto rows = co_await solvane::sqlite_queries::getAllChats(db, starredOnly, searchText);
    co_return rows;
}

QCoro::Task<std::vector<GetResponsesByChatRow>> SQLiteManager::getResponsesByChat(qint64 chatId) {
    auto db = database();
    auto rows = co_await solvane::sqlite_queries::getResponsesByChat(db, chatId);
    co_return rows;
}

QCoro::Task<std::vector<GetLastInsertIdRow>> SQLiteManager::getLastInsertId() {
    auto db = database();
    auto rows = co_await solvane::sqlite_queries::getLastInsertId(db);
    co_return rows;
}

QCoro::Task<void> SQLiteManager::createChat(qint64 chatId) {
    auto db = database();
    co_await solvane::sqlite_queries::createChat(db, chatId);
}

QCoro::Task<qint64> SQLiteManager::savePrompt(qint64 chatId, QString mediaPaths, QString promptText) {
    auto db = database();
    const qint64 id = co_await solvane::sqlite_queries::savePrompt(db, chatId, mediaPaths, promptText);
    co_return id;
}

QCoro::Task<void> SQLiteManager::saveAiResponse(qint64 promptId, qint64 chatId, QString modelName,
                                                QString privacyStatus) {
    auto db = database();
    co_await solvane::sqlite_queries::saveAiResponse(db, promptId, chatId, modelName, privacyStatus);
}

QCoro::Task<void> SQLiteManager::updateAiResponse(qint64 promptId, QString modelName, QString responseText,
                                                  QString status, QString privacyStatus, QString responseType,
                                                  QString mediaUrl) {
    auto db = database();
    co_await solvane::sqlite_queries::updateAiResponse(db, promptId, modelName, responseText, status,
                                                       privacyStatus, responseType, mediaUrl);
}

QCoro::Task<void> SQLiteManager::toggleStarred(qint64 chatId) {
    auto db = database();
    co_await solvane::sqlite_queries::toggleStarred(db, chatId);
}

QCoro::Task<void> SQLiteManager::deleteChat(qint64 chatId) {
    auto db = database();
    co_await solvane::sqlite_queries::deleteChat(db, chatId);
}

QCoro::Task<void> SQLiteManager::updateChatTitle(qint64 chatId, QString title) {
    auto db = database();
    co_await solvane::sqlite_queries::updateChatTitle(db, chatId, title);
}

QCoro::Task<void> openUserDatabase(QString uid) {
    // An empty uid does nothing and leaves the current database as it is.
    if (uid.isEmpty()) {
        co_return;
    }
    const QString name = QStringLiteral("solvane_") + uid;
    SQLiteManager& manager = SQLiteManager::instance();
    // From here until the new file is open, statements fail instead of reaching the previous
    // user's file; work that already holds that handle finishes there.
    SQLiteManager::closeDatabase();
    bool fallBack = false;
    try {
        // Checked after the current handle was dropped, so an invalid id also ends in the fallback
        // to the shared database.
        if (!isSafeNamePart(uid, kMaxUserIdLength)) {
            throw SqliteError("invalid user id");
        }
        co_await manager.reopen(name);
    } catch (...) {
        solvane::logLine(QStringLiteral("openUserDatabase failed: ") + solvane::currentExceptionText());
        fallBack = true;
    }
    // The fallback runs outside the catch because co_await is not allowed in a handler; its own
    // failure reaches the caller.
    if (fallBack) {
        co_await SQLiteManager::initialize();
    }
}

QCoro::Task<bool> removeUserDatabase(QString uid) {
    if (!isSafeNamePart(uid, kMaxUserIdLength)) {
        solvane::logLine(QStringLiteral("removeUserDatabase: invalid user id"));
        co_return false;
    }
    SQLiteManager::ensureDesktopFactory();
    const QString path = QDir(folder).filePath(QStringLiteral("solvane_") + uid + QStringLiteral(".db"));
    // Compared as QFileInfo, so two spellings of the same file still match.
    if (openDatabase && QFileInfo(openDatabase->path()) == QFileInfo(path)) {
        // Work still running on this file (a send's answers and usage rows) ends with "database
        // is closed" instead of writing into a file that is about to go.
        std::shared_ptr<SqliteDatabase> leaving = openDatabase;
        SQLiteManager::closeDatabase();
        // close() makes work still holding this handle fail at once; dropping openDatabase alone
        // would let that work keep writing.
        leaving->close();
        try {
            // A failure to open the shared database is only logged; the files are removed all the
            // same.
            co_await SQLiteManager::initialize();
        } catch (...) {
            solvane::logLine(QStringLiteral("removeUserDatabase: shared database: ") +
                             solvane::currentExceptionText());
        }
    }
    bool removed = true;
    QStringList suffixes;
    // The main file plus the side files SQLite may leave beside it: write-ahead log, shared memory
    // and rollback journal, such as solvane_abc.db-wal.
    suffixes << QString() << QStringLiteral("-wal") << QStringLiteral("-shm") << QStringLiteral("-journal");
    for (const QString& suffix : suffixes) {
        const QString file = path + suffix;
        // A missing file counts as removed; only an existing one that cannot be deleted makes the
        // result false, and the loop still tries the rest.
        if (QFileInfo::exists(file) && !QFile::remove(file)) {
            solvane::logLine(QStringLiteral("removeUserDatabase: could not remove ") +
                             QFileInfo(file).fileName());
            removed = false;
        }
    }
    co_return removed;
}
