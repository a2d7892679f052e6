/*
 * Sends file-selector method calls to the host plugin over the application's messenger. openFiles
 * is a shorthand for the openFiles method with no arguments.
 */
#include "plugins/file_selector/file_selector_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> FileSelectorClient::invoke(std::string method,
                                                            engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFileSelectorChannel, std::move(method),
                              std::move(arguments));
}

QCoro::Task<engine::MethodReply> FileSelectorClient::openFiles() {
    return invoke(kOpenFilesMethod);
}

} // namespace solvane::plugins
