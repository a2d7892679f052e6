/*
 * Forwards application-side engine-context method calls to the host plugin over the application's
 * messenger, as awaitable tasks.
 */
#include "plugins/engine_context/engine_context_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> EngineContextClient::invoke(std::string method,
                                                             engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kEngineContextChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
