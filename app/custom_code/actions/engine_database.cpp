#include "custom_code/actions/engine_database.h"

#include "backend/sqlite/sqlite_manager.h"

std::shared_ptr<SqliteDatabase> currentDatabaseOrNone() {
    try {
        return SQLiteManager::instance().database();
    } catch (...) {
        return nullptr;
    }
}
