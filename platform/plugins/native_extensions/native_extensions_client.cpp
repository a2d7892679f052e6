#include "plugins/native_extensions/native_extensions_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> NativeExtensionsClient::invoke(std::string method,
                                                                engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kNativeExtensionsChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
