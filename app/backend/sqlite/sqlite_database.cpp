#include "backend/sqlite/sqlite_database.h"

#include "backend/sqlite/sqlite_library.h"
#include "flutter_flow/work_pool.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <qcoro/qcorofuture.h>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using solvane::sqlite_detail::SqliteApi;
using solvane::sqlite_detail::sqliteApi;

namespace {

[[noreturn]] void throwFrom(const SqliteApi& api, sqlite3* db, int rc) {
    const int code = db ? api.extended_errcode(db) : rc;
    const char* message = db ? api.errmsg(db) : api.errstr(rc);
    throw SqliteError(
        std::string(message ? message : "unknown error") + " (code " + std::to_string(code) + ")", code);
}

struct StatementGuard {
    const SqliteApi& api;
    sqlite3_stmt* stmt = nullptr;
    ~StatementGuard() {
        if (stmt) {
            api.finalize(stmt);
        }
    }
};

bool onlyTrailingSeparators(const char* tail, const char* end) {
    for (const char* p = tail; p < end; ++p) {
        const char c = *p;
        if (c != ';' && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
            return false;
        }
    }
    return true;
}

void bindParameters(const SqliteApi& api, sqlite3* db, sqlite3_stmt* stmt, const QVariantList& params,
                    std::vector<QByteArray>& keepAlive) {
    const int expected = api.bind_parameter_count(stmt);
    if (expected != params.size()) {
        throw SqliteError("the statement takes " + std::to_string(expected) + " parameters, " +
                          std::to_string(params.size()) + " given");
    }
    keepAlive.reserve(params.size());
    for (int i = 0; i < expected; ++i) {
        const QVariant& v = params[i];
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = api.bind_null(stmt, index);
            break;
        case QMetaType::Bool:
            rc = api.bind_int64(stmt, index, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = api.bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok || v.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                throw SqliteError("parameter " + std::to_string(index) + " does not fit a 64-bit integer");
            }
            rc = api.bind_int64(stmt, index, n);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = api.bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QString: {
            keepAlive.push_back(v.toString().toUtf8());
            const QByteArray& bytes = keepAlive.back();
            // An empty text is still a text, never NULL.
            rc = api.bind_text(stmt, index, bytes.isEmpty() ? "" : bytes.constData(),
                               static_cast<int>(bytes.size()), SQLITE_STATIC);
            break;
        }
        case QMetaType::QByteArray: {
            keepAlive.push_back(v.toByteArray());
            const QByteArray& bytes = keepAlive.back();
            rc = api.bind_blob(stmt, index, bytes.isEmpty() ? "" : bytes.constData(),
                               static_cast<int>(bytes.size()), SQLITE_STATIC);
            break;
        }
        default:
            throw SqliteError("parameter " + std::to_string(index) +
                              " has a type SQLite cannot store: " + v.metaType().name());
        }
        if (rc != SQLITE_OK) {
            throwFrom(api, db, rc);
        }
    }
}

// A result as the worker collects it: plain cells and one buffer for all text and blob bytes.
// The values become Qt objects on the awaiting thread. Each thread allocates from its own heap
// arena, and a worker that made thousands of strings for the UI thread to free would see its
// arena shrink and grow again at every query; one buffer per result avoids that churn.
struct RawResult {
    struct Cell {
        int type = SQLITE_NULL;
        qint64 integer = 0;
        double real = 0;
        size_t offset = 0;
        size_t size = 0;
    };
    QStringList columns;
    std::vector<Cell> cells;
    std::string bytes;

    std::vector<SqliteRow> toRows() const {
        std::vector<SqliteRow> rows;
        const size_t width = static_cast<size_t>(columns.size());
        if (width == 0) {
            return rows;
        }
        auto names = std::make_shared<const QStringList>(columns);
        rows.reserve(cells.size() / width);
        for (size_t start = 0; start + width <= cells.size(); start += width) {
            QVariantList values;
            values.reserve(static_cast<qsizetype>(width));
            for (size_t c = start; c < start + width; ++c) {
                const Cell& cell = cells[c];
                switch (cell.type) {
                case SQLITE_INTEGER:
                    values.append(QVariant(static_cast<qlonglong>(cell.integer)));
                    break;
                case SQLITE_FLOAT:
                    values.append(QVariant(cell.real));
                    break;
                case SQLITE_TEXT:
                    values.append(QVariant(
                        QString::fromUtf8(bytes.data() + cell.offset, static_cast<qsizetype>(cell.size))));
                    break;
                case SQLITE_BLOB:
                    values.append(
                        QVariant(QByteArray(bytes.data() + cell.offset, static_cast<qsizetype>(cell.size))));
                    break;
                default:
                    values.append(QVariant());
                }
            }
            rows.emplace_back(names, std::move(values));
        }
        return rows;
    }
};

void appendCell(const SqliteApi& api, sqlite3_stmt* stmt, int i, RawResult& out) {
    RawResult::Cell cell;
    cell.type = api.column_type(stmt, i);
    switch (cell.type) {
    case SQLITE_INTEGER:
        cell.integer = api.column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        cell.real = api.column_double(stmt, i);
        break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const char* data = cell.type == SQLITE_TEXT ? reinterpret_cast<const char*>(api.column_text(stmt, i))
                                                    : static_cast<const char*>(api.column_blob(stmt, i));
        cell.size = static_cast<size_t>(api.column_bytes(stmt, i));
        cell.offset = out.bytes.size();
        if (cell.size > 0) {
            out.bytes.append(data, cell.size);
        }
        break;
    }
    default:
        break;
    }
    out.cells.push_back(cell);
}

struct StatementOutcome {
    qint64 lastInsertId = 0;
    int changes = 0;
};

// Runs one statement on the connection; rows are collected when `rows` is given.
StatementOutcome runStatement(sqlite3* db, const QString& sql, const QVariantList& params, RawResult* rows) {
    const SqliteApi& api = sqliteApi();
    if (!db) {
        throw SqliteError("the database is closed");
    }
    const QByteArray text = sql.toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* tail = nullptr;
    StatementGuard guard{api};
    const int rc = api.prepare_v2(db, begin, static_cast<int>(text.size()), &guard.stmt, &tail);
    if (rc != SQLITE_OK) {
        throwFrom(api, db, rc);
    }
    if (!guard.stmt) {
        throw SqliteError("the text holds no statement");
    }
    if (tail && !onlyTrailingSeparators(tail, end)) {
        throw SqliteError("only one statement can run at a time");
    }
    std::vector<QByteArray> keepAlive;
    bindParameters(api, db, guard.stmt, params, keepAlive);

    const int columnCount = api.column_count(guard.stmt);
    if (rows) {
        rows->columns.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            rows->columns.append(QString::fromUtf8(api.column_name(guard.stmt, i)));
        }
    }
    for (;;) {
        const int step = api.step(guard.stmt);
        if (step == SQLITE_DONE) {
            break;
        }
        if (step != SQLITE_ROW) {
            throwFrom(api, db, step);
        }
        if (rows) {
            for (int i = 0; i < columnCount; ++i) {
                appendCell(api, guard.stmt, i, *rows);
            }
        }
    }
    return StatementOutcome{api.last_insert_rowid(db), api.changes(db)};
}

// Tests: where each job's snapshot goes, and how many were taken.
std::mutex snapshotMutex;
QString snapshotFolder;
int snapshotCount = 0;

void snapshotAfterJob(sqlite3* db) {
    std::lock_guard lock(snapshotMutex);
    if (snapshotFolder.isEmpty() || db == nullptr) {
        return;
    }
    const QString path = snapshotFolder + QStringLiteral("/snapshot_%1.db").arg(++snapshotCount);
    try {
        runStatement(db, QStringLiteral("VACUUM INTO ?;"), {path}, nullptr);
    } catch (const SqliteError&) {
        --snapshotCount; // a job inside an open transaction of the caller's own making
    }
}

// The object through which a worker hands a finished job back to the awaiting thread: one per
// thread, living in that thread, so the resumption runs in that thread's event loop.
QObject* resumerForThisThread() {
    thread_local QObject resumer;
    return &resumer;
}

} // namespace

class SqliteDatabase::Worker {
public:
    Worker()
        : thread_([this] { loop(); }) {}

    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Returns once every job posted before it has run.
    void waitForJobs() {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        post([&done] { done.set_value(); });
        ran.wait();
    }

    // Only touched on the awaiting thread.
    bool closed = false;
    int awaiting = 0; // coroutines suspended on a job of this worker

    // Only touched on the worker thread.
    sqlite3* db = nullptr;

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) {
                    break;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        if (db) {
            sqliteApi().close_v2(db);
            db = nullptr;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

namespace {

struct WorkerJobAwaiter {
    SqliteDatabase::Worker* worker;
    std::function<void()> job;
    std::exception_ptr error = nullptr;

    bool await_ready() {
        if (worker->closed) {
            error = std::make_exception_ptr(SqliteError("database is closed"));
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> caller) {
        QObject* resumer = resumerForThisThread();
        SqliteDatabase::Worker* w = worker;
        ++w->awaiting;
        w->post([this, caller, resumer, w] {
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            snapshotAfterJob(w->db);
            QMetaObject::invokeMethod(
                resumer,
                [caller, w] {
                    --w->awaiting;
                    caller.resume();
                },
                Qt::QueuedConnection);
        });
    }
    void await_resume() {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

} // namespace

namespace {

// Every database of the process, for closeAll(); touched on the awaiting (UI) thread only.
// Never destroyed: a database held by a static may be destroyed after every function-local
// static of this file.
std::set<SqliteDatabase*>& liveDatabases() {
    static auto* databases = new std::set<SqliteDatabase*>;
    return *databases;
}

void closeAllAtExit() {
    SqliteDatabase::closeAll();
}

} // namespace

SqliteDatabase::SqliteDatabase(QString path)
    : path_(std::move(path))
    , worker_(std::make_unique<Worker>()) {
    static const bool routineAdded = [] {
        qAddPostRoutine(closeAllAtExit);
        return true;
    }();
    (void)routineAdded;
    liveDatabases().insert(this);
}

SqliteDatabase::~SqliteDatabase() {
    liveDatabases().erase(this);
}

void SqliteDatabase::close() {
    // A coroutine resumed below may drop the last other holder.
    const std::shared_ptr<SqliteDatabase> keep = shared_from_this();
    Worker* worker = worker_.get();
    worker->closed = true;
    // The awaiting coroutines resume through this thread's resumer once their job has run;
    // those resumptions are delivered here, without an event loop. A resumed coroutine may
    // be waiting on this database again only through a statement that fails at once, so
    // the rounds end; the bound guards against one that keeps another database busy.
    QObject* resumer = resumerForThisThread();
    for (int round = 0; worker->awaiting > 0 && round < 1000; ++round) {
        worker->waitForJobs();
        QCoreApplication::sendPostedEvents(resumer, QEvent::MetaCall);
    }
}

bool SqliteDatabase::isClosed() const {
    return worker_->closed;
}

void SqliteDatabase::closeAll() {
    // A copy: a resumed coroutine may drop the last holder of a database.
    const std::set<SqliteDatabase*> snapshot = liveDatabases();
    for (SqliteDatabase* database : snapshot) {
        if (liveDatabases().count(database) != 0) {
            database->close();
        }
    }
}

// Each coroutine below keeps its awaiter in a named local: GCC 12 mishandles temporaries
// (double destruction, braced lists) inside a co_await expression.

QCoro::Task<std::shared_ptr<SqliteDatabase>> SqliteDatabase::open(QString path, OpenMode mode) {
    const SqliteApi& api = sqliteApi();
    std::shared_ptr<SqliteDatabase> database(new SqliteDatabase(path));
    Worker* worker = database->worker_.get();
    const int flags = SQLITE_OPEN_READWRITE | (mode == OpenMode::ReadWriteCreate ? SQLITE_OPEN_CREATE : 0);
    const QByteArray bytes = path.toUtf8();
    WorkerJobAwaiter job{worker, [&api, worker, flags, &bytes] {
                             sqlite3* db = nullptr;
                             const int rc = api.open_v2(bytes.constData(), &db, flags, nullptr);
                             if (rc != SQLITE_OK) {
                                 std::string message = db ? api.errmsg(db) : api.errstr(rc);
                                 if (db) {
                                     api.close_v2(db);
                                 }
                                 throw SqliteError("cannot open " + bytes.toStdString() + ": " + message +
                                                       " (code " + std::to_string(rc) + ")",
                                                   rc);
                             }
                             // Another connection to the same file (a send that still holds the
                             // previous handle) may hold a lock for a moment; wait for it
                             // instead of failing at once.
                             api.busy_timeout(db, 5000);
                             // A page cache large enough for a long chat's answers (the default
                             // holds 2 MiB), so reading a chat again does not go back to the file.
                             // It is only a speed setting: a file that cannot take it (not a
                             // database at all) reports that at its first real statement.
                             try {
                                 runStatement(db, QStringLiteral("PRAGMA cache_size = -16384;"), {}, nullptr);
                             } catch (const SqliteError&) {
                             }
                             worker->db = db;
                         }};
    co_await job;
    co_return database;
}

QCoro::Task<std::vector<SqliteRow>> SqliteDatabase::query(QString sql, QVariantList params) {
    auto self = shared_from_this();
    RawResult raw;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker,
                         [&raw, &sql, &params, worker] { runStatement(worker->db, sql, params, &raw); }};
    co_await job;
    co_return raw.toRows();
}

QCoro::Task<std::vector<SqliteRow>> SqliteDatabase::queryLarge(QString sql, QVariantList params) {
    auto self = shared_from_this();
    auto raw = std::make_shared<RawResult>();
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker,
                         [&raw, &sql, &params, worker] { runStatement(worker->db, sql, params, raw.get()); }};
    co_await job;
    if (worker_->closed) {
        // Resumed inside close(): it finishes there, with no event loop to resume it later.
        co_return raw->toRows();
    }
    // Named steps, not `co_return co_await run(...)`: g++ 12 destroyed that expression's
    // temporaries (the copy of `raw` in the lambda) twice.
    QFuture<std::vector<SqliteRow>> making = solvane::runOnWorkPool([raw] { return raw->toRows(); });
    std::vector<SqliteRow> rows = co_await making;
    co_return rows;
}

QCoro::Task<void> SqliteDatabase::execute(QString sql, QVariantList params) {
    auto self = shared_from_this();
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker, [&sql, &params, worker] { runStatement(worker->db, sql, params, nullptr); }};
    co_await job;
}

QCoro::Task<qint64> SqliteDatabase::insert(QString sql, QVariantList params) {
    auto self = shared_from_this();
    qint64 id = 0;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker, [&id, &sql, &params, worker] {
                             id = runStatement(worker->db, sql, params, nullptr).lastInsertId;
                         }};
    co_await job;
    co_return id;
}

QCoro::Task<int> SqliteDatabase::update(QString sql, QVariantList params) {
    auto self = shared_from_this();
    int changed = 0;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker, [&changed, &sql, &params, worker] {
                             changed = runStatement(worker->db, sql, params, nullptr).changes;
                         }};
    co_await job;
    co_return changed;
}

// A delete counts its rows the way an update does.
QCoro::Task<int> SqliteDatabase::remove(QString sql, QVariantList params) {
    return update(std::move(sql), std::move(params));
}

QCoro::Task<std::vector<int>> SqliteDatabase::transaction(std::vector<SqliteStatement> statements) {
    auto self = shared_from_this();
    std::vector<int> changed;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{
        worker, [&changed, &statements, worker] {
            runStatement(worker->db, QStringLiteral("BEGIN IMMEDIATE;"), {}, nullptr);
            try {
                for (const SqliteStatement& statement : statements) {
                    changed.push_back(
                        runStatement(worker->db, statement.sql, statement.params, nullptr).changes);
                }
                runStatement(worker->db, QStringLiteral("COMMIT;"), {}, nullptr);
            } catch (...) {
                try {
                    runStatement(worker->db, QStringLiteral("ROLLBACK;"), {}, nullptr);
                } catch (const SqliteError&) {
                    // SQLite already rolled back (a full disk, an I/O error).
                }
                throw;
            }
        }};
    co_await job;
    co_return changed;
}

void SqliteDatabase::setSnapshotFolderForTests(const QString& folder) {
    std::lock_guard lock(snapshotMutex);
    snapshotFolder = folder;
    snapshotCount = 0;
}
