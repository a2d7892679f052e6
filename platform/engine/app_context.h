#pragma once
// The contract between the engine and the application code in data/app.so.
//
// The application library exports one entry point with C linkage:
//
//     extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context);
//
// The engine calls it once, on the UI thread, after the application's messenger is installed
// (appMessenger()). It returns 0 when the application started; any other value is a failed start.
// Long work belongs in coroutines started from it, not in the call itself.

#include "engine/binary_messenger.h"

#include <string>
#include <vector>

class QWidget;

namespace solvane::engine {

inline constexpr char kDefaultEntryPoint[] = "solvane_app_main";

// The channel on which the engine tells the application about system changes: method
// "fontsChange" after the system fonts were reloaded.
inline constexpr char kSystemChannel[] = "solvane/system";

// Valid from the entry point's call until the engine shuts down.
class AppContext {
public:
    // The entry point's arguments (UTF-8), as the host collected them.
    virtual const std::vector<std::string>& arguments() const = 0;
    // The application's side of the message channels (the same as appMessenger()).
    virtual BinaryMessenger& messenger() = 0;
    // Puts `root` into the engine's view (the view owns it; an earlier root is deleted) and
    // schedules the first frame.
    virtual void setRootWidget(QWidget* root) = 0;
    // Holds back the first frame (and so the window's reveal) until allowFirstFrame().
    virtual void deferFirstFrame() = 0;
    virtual void allowFirstFrame() = 0;

protected:
    ~AppContext() = default;
};

using AppEntryPoint = int (*)(AppContext* context);

} // namespace solvane::engine

#define SOLVANE_APP_ENTRY __attribute__((visibility("default")))
