#include "plugins/firebase_auth/firebase_auth_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> FirebaseAuthClient::invoke(std::string method,
                                                            engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kFirebaseAuthChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
