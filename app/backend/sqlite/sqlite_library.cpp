/*
 * Binds the SQLite C API at run time. openLibrary tries the platform's library names in turn,
 * findSymbol looks up each function, and sqliteApi fills a SqliteApi table once under a mutex and
 * keeps it for the rest of the process. A failed load or a missing function throws SqliteError and
 * leaves the loaded flag unset, so the next call tries again. loadSqliteApiInBackground runs the
 * same load, plus the library's own set-up, on a work-pool thread so that later callers find it
 * done.
 */
#include "backend/sqlite/sqlite_library.h"

#include "backend/sqlite/sqlite_database.h"
#include "flutter_flow/work_pool.h"

#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace solvane::sqlite_detail {
namespace {

#ifdef _WIN32
// Tries each name in order and returns the first that loads; when neither loads, the caller gets
// only this fixed message.
void* openLibrary(std::string& error) {
    for (const wchar_t* name : {L"sqlite3.dll", L"winsqlite3.dll"}) {
        if (HMODULE module = LoadLibraryW(name)) {
            return reinterpret_cast<void*>(module);
        }
    }
    error = "sqlite3.dll and winsqlite3.dll could not be loaded";
    return nullptr;
}
void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
void* openLibrary(std::string& error) {
    // Each failed dlopen overwrites error, so the message names the last attempt's reason:
    // dlerror's text, or the file name when dlerror gives none.
    for (const char* name : {"libsqlite3.so.0", "libsqlite3.so"}) {
        if (void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
            return handle;
        }
        const char* why = dlerror();
        error = why ? why : name;
    }
    return nullptr;
}
void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}
#endif

// Throws before assigning, so no slot ever receives a null pointer.
template <typename F> void bind(void* library, F& slot, const char* name) {
    void* symbol = findSymbol(library, name);
    if (!symbol) {
        throw SqliteError(std::string("the SQLite library lacks ") + name);
    }
    slot = reinterpret_cast<F>(symbol);
}

std::mutex loadMutex;
// Handed out by reference to every caller; written only once, while loaded is false and loadMutex
// is held.
SqliteApi loadedApi;
bool loaded = false;

} // namespace

const SqliteApi& sqliteApi() {
    // The lock is held for the whole load, so a second caller waits for a load under way rather
    // than starting another.
    std::lock_guard lock(loadMutex);
    if (loaded) {
        return loadedApi;
    }
    std::string error;
    void* library = openLibrary(error);
    if (!library) {
        throw SqliteError("the SQLite library could not be loaded: " + error);
    }
    // Filled as a local and copied to loadedApi only after every bind has succeeded, so a failed
    // load leaves the shared table untouched and no caller sees a half-bound one.
    SqliteApi api;
    bind(library, api.libversion, "sqlite3_libversion");
    bind(library, api.initialize, "sqlite3_initialize");
    bind(library, api.open_v2, "sqlite3_open_v2");
    bind(library, api.close_v2, "sqlite3_close_v2");
    bind(library, api.errmsg, "sqlite3_errmsg");
    bind(library, api.errstr, "sqlite3_errstr");
    bind(library, api.extended_errcode, "sqlite3_extended_errcode");
    bind(library, api.busy_timeout, "sqlite3_busy_timeout");
    bind(library, api.prepare_v2, "sqlite3_prepare_v2");
    bind(library, api.step, "sqlite3_step");
    bind(library, api.finalize, "sqlite3_finalize");
    bind(library, api.bind_parameter_count, "sqlite3_bind_parameter_count");
    bind(library, api.bind_null, "sqlite3_bind_null");
    bind(library, api.bind_int64, "sqlite3_bind_int64");
    bind(library, api.bind_double, "sqlite3_bind_double");
    bind(library, api.bind_text, "sqlite3_bind_text");
    bind(library, api.bind_blob, "sqlite3_bind_blob");
    bind(library, api.column_count, "sqlite3_column_count");
    bind(library, api.column_name, "sqlite3_column_name");
    bind(library, api.column_type, "sqlite3_column_type");
    bind(library, api.column_int64, "sqlite3_column_int64");
    bind(library, api.column_double, "sqlite3_column_double");
    bind(library, api.column_text, "sqlite3_column_text");
    bind(library, api.column_blob, "sqlite3_column_blob");
    bind(library, api.column_bytes, "sqlite3_column_bytes");
    bind(library, api.last_insert_rowid, "sqlite3_last_insert_rowid");
    bind(library, api.changes, "sqlite3_changes");
    // The library stays loaded for the life of the process: connections may outlive any owner.
    loadedApi = api;
    loaded = true;
    return loadedApi;
}

void loadSqliteApiInBackground() {
    solvane::startOnWorkPool(
        [] {
            try {
                // The library's own set-up too, which the first open would otherwise do on the
                // database's thread while the start-up waits; a failure is that open's to report.
                sqliteApi().initialize();
            } catch (const SqliteError&) {
            }
        },
        solvane::WorkOrder::Prompt);
}

} // namespace solvane::sqlite_detail
