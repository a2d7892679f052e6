/*
 * Sends SQLite library calls from the application over kSqliteLibraryChannel; the host handler
 * shown answers every method with "not implemented".
 */
#include "plugins/sqlite_library/sqlite_library_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> SqliteLibraryClient::invoke(std::string method,
                                                             engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kSqliteLibraryChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
