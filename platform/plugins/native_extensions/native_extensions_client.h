#pragma once
// Application side of the native extensions (rich clipboard): its channel and calls over the application's
// messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kNativeExtensionsChannel[] = "solvane/native_extensions";

// Method that writes one clipboard item holding several representations of the same content.
// Arguments: a map {"html": text, "text": text}; both keys are required. Answers null once the
// item is on the clipboard, the error "argument-error" for missing or non-text values, and the
// error "clipboard-failed" when the system clipboard did not take the item.
inline constexpr char kWriteClipboardMethod[] = "writeClipboard";

class NativeExtensionsClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
    // Writes one clipboard item with an HTML and a plain-text representation (kWriteClipboardMethod).
    static QCoro::Task<engine::MethodReply> writeClipboard(const std::string& html, const std::string& text);
};

} // namespace solvane::plugins
