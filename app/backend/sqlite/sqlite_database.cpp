#include "backend/sqlite/sqlite_database.h"

#include "backend/sqlite/sqlite_library.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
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

QVariant columnValue(const SqliteApi& api, sqlite3_stmt* stmt, int i) {
    switch (api.column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(api.column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(api.column_double(stmt, i));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(api.column_text(stmt, i));
        return QVariant(QString::fromUtf8(text, api.column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(api.column_blob(stmt, i));
        return QVariant(QByteArray(blob, api.column_bytes(stmt, i)));
    }
    default:
        return QVariant();
    }
}

struct StatementOutcome {
    qint64 lastInsertId = 0;
    int changes = 0;
};

// Runs one statement on the connection; rows are collected when `rows` is given.
StatementOutcome runStatement(sqlite3* db, const QString& sql, const QVariantList& params,
                              std::vector<SqliteRow>* rows) {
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

    std::shared_ptr<const QStringList> columns;
    const int columnCount = api.column_count(guard.stmt);
    if (rows) {
        QStringList names;
        names.reserve(columnCount);
        for (int i = 0; i < columnCount; ++i) {
            names.append(QString::fromUtf8(api.column_name(guard.stmt, i)));
        }
        columns = std::make_shared<const QStringList>(std::move(names));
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
            QVariantList values;
            values.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i) {
                values.append(columnValue(api, guard.stmt, i));
            }
            rows->emplace_back(columns, std::move(values));
        }
    }
    return StatementOutcome{api.last_insert_rowid(db), api.changes(db)};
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

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        QObject* resumer = resumerForThisThread();
        worker->post([this, caller, resumer] {
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            QMetaObject::invokeMethod(
                resumer, [caller] { caller.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

} // namespace

SqliteDatabase::SqliteDatabase(QString path)
    : path_(std::move(path))
    , worker_(std::make_unique<Worker>()) {}

SqliteDatabase::~SqliteDatabase() = default;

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
                             worker->db = db;
                         }};
    co_await job;
    co_return database;
}

QCoro::Task<std::vector<SqliteRow>> SqliteDatabase::query(QString sql, QVariantList params) {
    auto self = shared_from_this();
    std::vector<SqliteRow> rows;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker,
                         [&rows, &sql, &params, worker] { runStatement(worker->db, sql, params, &rows); }};
    co_await job;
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

QCoro::Task<int> SqliteDatabase::remove(QString sql, QVariantList params) {
    auto self = shared_from_this();
    int changed = 0;
    Worker* worker = worker_.get();
    WorkerJobAwaiter job{worker, [&changed, &sql, &params, worker] {
                             changed = runStatement(worker->db, sql, params, nullptr).changes;
                         }};
    co_await job;
    co_return changed;
}
