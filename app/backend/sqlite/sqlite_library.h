#pragma once

// The SQLite C API, bound at run time from the system's library. Only this file and its
// source know the function table; everything else goes through SqliteDatabase.

#include <sqlite3.h>

namespace solvane::sqlite_detail {

struct SqliteApi {
    decltype(&::sqlite3_libversion) libversion = nullptr;
    decltype(&::sqlite3_initialize) initialize = nullptr;
    decltype(&::sqlite3_open_v2) open_v2 = nullptr;
    decltype(&::sqlite3_close_v2) close_v2 = nullptr;
    decltype(&::sqlite3_errmsg) errmsg = nullptr;
    decltype(&::sqlite3_errstr) errstr = nullptr;
    decltype(&::sqlite3_extended_errcode) extended_errcode = nullptr;
    decltype(&::sqlite3_busy_timeout) busy_timeout = nullptr;
    decltype(&::sqlite3_prepare_v2) prepare_v2 = nullptr;
    decltype(&::sqlite3_step) step = nullptr;
    decltype(&::sqlite3_finalize) finalize = nullptr;
    decltype(&::sqlite3_bind_parameter_count) bind_parameter_count = nullptr;
    decltype(&::sqlite3_bind_null) bind_null = nullptr;
    decltype(&::sqlite3_bind_int64) bind_int64 = nullptr;
    decltype(&::sqlite3_bind_double) bind_double = nullptr;
    decltype(&::sqlite3_bind_text) bind_text = nullptr;
    decltype(&::sqlite3_bind_blob) bind_blob = nullptr;
    decltype(&::sqlite3_column_count) column_count = nullptr;
    decltype(&::sqlite3_column_name) column_name = nullptr;
    decltype(&::sqlite3_column_type) column_type = nullptr;
    decltype(&::sqlite3_column_int64) column_int64 = nullptr;
    decltype(&::sqlite3_column_double) column_double = nullptr;
    decltype(&::sqlite3_column_text) column_text = nullptr;
    decltype(&::sqlite3_column_blob) column_blob = nullptr;
    decltype(&::sqlite3_column_bytes) column_bytes = nullptr;
    decltype(&::sqlite3_last_insert_rowid) last_insert_rowid = nullptr;
    decltype(&::sqlite3_changes) changes = nullptr;
};

// Loads the library on first use ("libsqlite3.so.0", else "libsqlite3.so"; on Windows
// "sqlite3.dll", else "winsqlite3.dll") and returns its function table. Throws SqliteError
// when no library can be loaded or a function is missing; the next call tries again.
const SqliteApi& sqliteApi();

// Starts loading the library on a pool thread, and there runs its own set-up
// (sqlite3_initialize), so that the first sqliteApi() finds it loaded (or waits for the load
// under way) and the first open finds it set up. A failure is left to those to report.
void loadSqliteApiInBackground();

} // namespace solvane::sqlite_detail
