/*
 * Sends calls to the Firebase Storage plugin on kFirebaseStorageChannel over the application's
 * messenger and hands back the raw reply.
 */
#include "plugins/firebase_storage/firebase_storage_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> FirebaseStorageClient::invoke(std::string method,
                                                               engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirebaseStorageChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
