#pragma once
// Application side of the file selector: its channel and calls over the application's messenger.

#include "engine/method_channel.h"

#include <qcoro/qcorotask.h>

#include <string>

namespace solvane::plugins {

inline constexpr char kFileSelectorChannel[] = "solvane/file_selector";

// Method that opens the platform's file-open dialog for several existing files of any type.
// No arguments. Answers the list of the picked files' paths (texts) in the order of the pick, or
// null when the dialog was cancelled or nothing was picked; the error "dialog-unavailable" when no
// dialog can be shown.
inline constexpr char kOpenFilesMethod[] = "openFiles";

class FileSelectorClient {
public:
    // Calls `method` on the plugin through appMessenger().
    static QCoro::Task<engine::MethodReply> invoke(std::string method, engine::EncodableValue arguments = {});
    // Opens the file-open dialog (kOpenFilesMethod).
    static QCoro::Task<engine::MethodReply> openFiles();
};

} // namespace solvane::plugins
