#pragma once
// Application side of the SQLite library package: its channel and calls over the application's messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kSqliteLibraryChannel[] = "solvane/sqlite_library";

class SqliteLibraryClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
};

} // namespace solvane::plugins
