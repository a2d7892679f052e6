#include "plugins/firestore/firestore_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> FirestoreClient::invoke(std::string method,
                                                         engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirestoreChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
