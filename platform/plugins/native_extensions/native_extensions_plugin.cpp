/*
 * Handles writeClipboard by checking its two text arguments and then putting one QMimeData item
 * with HTML and plain text on the system clipboard. When the handler runs off the application's
 * thread, the write is posted to that thread and answered from there, after the handler has
 * returned. Success is judged by reading the clipboard back.
 */
#include "plugins/native_extensions/native_extensions_plugin.h"

#include "engine/method_channel.h"
#include "plugins/native_extensions/native_extensions_client.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include <memory>

namespace solvane::plugins {

namespace {

// Null both when the key is absent and when its value is not text, so callers treat the two cases
// alike.
const std::string* textArgument(const engine::EncodableMap& map, const char* key) {
    const auto it = map.find(engine::EncodableValue(key));
    return it == map.end() ? nullptr : it->second.getIf<std::string>();
}

// Runs on the UI thread, where the clipboard lives.
void writeClipboard(const QString& html, const QString& text, engine::MethodResult& result) {
    // clipboard() is called only when the application object is a QGuiApplication; a plain
    // QCoreApplication, or no application at all, leads to "no system clipboard".
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        result.error("clipboard-failed", "no system clipboard");
        return;
    }
    auto* item = new QMimeData;
    item->setHtml(html);
    item->setText(text);
    clipboard->setMimeData(item); // the clipboard owns the item from here on
    // The platform reports no failure of its own; the item counts as written only when the
    // clipboard now hands back both representations.
    const QMimeData* held = clipboard->mimeData();
    // hasHtml is checked first, so an item without HTML fails even when the requested html is
    // empty; the text comparisons catch a clipboard that kept an earlier item.
    if (!held || !held->hasHtml() || held->html() != html || held->text() != text) {
        result.error("clipboard-failed", "the system clipboard did not take the item");
        return;
    }
    result.success();
}

void handleWriteClipboard(const engine::EncodableValue& arguments,
                          std::unique_ptr<engine::MethodResult> result) {
    const auto* map = arguments.getIf<engine::EncodableMap>();
    const std::string* html = map ? textArgument(*map, "html") : nullptr;
    const std::string* text = map ? textArgument(*map, "text") : nullptr;
    // Both must be present as text; empty strings are accepted.
    if (!html || !text) {
        result->error("argument-error", "writeClipboard needs the text arguments \"html\" and \"text\"");
        return;
    }
    const QString htmlText = QString::fromStdString(*html);
    const QString plainText = QString::fromStdString(*text);
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object the write runs here and fails with "clipboard-failed", because
    // there is no clipboard.
    if (app && QThread::currentThread() != app->thread()) {
        // Moved into a shared pointer so the posted lambda owns the result until it runs on the
        // application's thread.
        std::shared_ptr<engine::MethodResult> shared(std::move(result));
        // With the application object living on another thread, the call is queued, and the reply
        // is sent later from that thread's event loop.
        QMetaObject::invokeMethod(
            app, [htmlText, plainText, shared] { writeClipboard(htmlText, plainText, *shared); });
        return;
    }
    writeClipboard(htmlText, plainText, *result);
}

} // namespace

void RegisterNativeExtensionsPlugin(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), kNativeExtensionsChannel)
        .setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                if (call.method == kWriteClipboardMethod) {
                    handleWriteClipboard(call.arguments, std::move(result));
                } else {
                    result->notImplemented();
                }
            });
}

} // namespace solvane::plugins
