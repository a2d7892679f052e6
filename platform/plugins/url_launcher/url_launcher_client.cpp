/*
 * Builds URL launcher calls on the application side; launch wraps invoke with the argument map
 * that the host's launch handler reads.
 */
#include "plugins/url_launcher/url_launcher_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> UrlLauncherClient::invoke(std::string method,
                                                           engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kUrlLauncherChannel, std::move(method),
                              std::move(arguments));
}

QCoro::Task<engine::MethodReply> UrlLauncherClient::launch(const std::string& url) {
    // The key must be the text "url", or the host answers argument-error.
    return invoke("launch",
                  engine::EncodableMap{{engine::EncodableValue("url"), engine::EncodableValue(url)}});
}

} // namespace solvane::plugins
