#include "plugins/firebase_core/firebase_core_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> FirebaseCoreClient::invoke(std::string method,
                                                            engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirebaseCoreChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
