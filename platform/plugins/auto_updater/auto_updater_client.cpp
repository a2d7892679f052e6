#include "plugins/auto_updater/auto_updater_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> AutoUpdaterClient::invoke(std::string method,
                                                           engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kAutoUpdaterChannel, std::move(method),
                              std::move(arguments));
}

} // namespace solvane::plugins
