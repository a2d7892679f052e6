/*
 * Handles URL launcher calls on the host side. The registered handler sends "launch" to the
 * argument checks and answers every other method with "not implemented". launch reads the "url"
 * text from the map, parses it strictly and passes only http or https addresses on to
 * openInBrowser. openInBrowser uses the function set through setUrlOpenerForTests if there is one,
 * and otherwise the desktop's default handler.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/method_channel.h"
#include "plugins/url_launcher/url_launcher_client.h"

#include <QDesktopServices>

namespace solvane::plugins {

namespace {

std::function<bool(const QUrl&)>& opener() {
    // The function-local static is created on first use and stays empty until a test sets an
    // opener.
    static std::function<bool(const QUrl&)> fn;
    return fn;
}

bool openInBrowser(const QUrl& url) {
    if (opener()) {
        return opener()(url);
    }
    return QDesktopServices::openUrl(url);
}

void launch(const engine::EncodableValue& arguments, engine::MethodResult& result) {
    const auto* map = arguments.getIf<engine::EncodableMap>();
    const std::string* text = nullptr;
    if (map) {
        const auto it = map->find(engine::EncodableValue("url"));
        if (it != map->end()) {
            text = it->second.getIf<std::string>();
        }
    }
    if (!text) {
        result.error("argument-error", "launch needs the text argument \"url\"");
        return;
    }
    // With StrictMode, malformed text makes isValid false, so the caller gets argument-error
    // instead of a loosely repaired address.
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (!url.isValid()) {
        result.error("argument-error", "not a valid address");
        return;
    }
    // Only web addresses reach the browser: file:, custom schemes and scripts never do.
    const QString scheme = url.scheme().toLower();
    // The scheme was lowercased first, so "HTTPS" still opens; a declined scheme is a success
    // carrying false, not an error.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        result.success(engine::EncodableValue(false));
        return;
    }
    result.success(engine::EncodableValue(openInBrowser(url)));
}

} // namespace

void RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), kUrlLauncherChannel)
        .setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                if (call.method == "launch") {
                    launch(call.arguments, *result);
                } else {
                    result->notImplemented();
                }
            });
}

void setUrlOpenerForTests(std::function<bool(const QUrl&)> fn) {
    opener() = std::move(fn);
}

} // namespace solvane::plugins
