/*
 * Sends calls to the native extensions plugin over the application's messenger and returns the raw
 * reply, which callers check for "argument-error" or "clipboard-failed".
 */
#include "plugins/native_extensions/native_extensions_client.h"

namespace solvane::plugins {

QCoro::Task<engine::MethodReply> NativeExtensionsClient::invoke(std::string method,
                                                                engine::EncodableValue arguments) {
    return engine::callMethod(engine::appMessenger(), kNativeExtensionsChannel, std::move(method),
                              std::move(arguments));
}

QCoro::Task<engine::MethodReply> NativeExtensionsClient::writeClipboard(const std::string& html,
                                                                        const std::string& text) {
    // Both keys are always sent as text, so this call cannot draw the plugin's "argument-error".
    return invoke(kWriteClipboardMethod,
                  engine::EncodableMap{{engine::EncodableValue("html"), engine::EncodableValue(html)},
                                       {engine::EncodableValue("text"), engine::EncodableValue(text)}});
}

} // namespace solvane::plugins
