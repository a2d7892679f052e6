#pragma once

#include <memory>

class SqliteDatabase;

// The open local database, or none while no database is open (the background writers of the
// engine then log their usual failure line instead of throwing at their caller).
std::shared_ptr<SqliteDatabase> currentDatabaseOrNone();
