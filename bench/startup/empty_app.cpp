// The application library used to measure the host, the engine and the plugins alone: its first
// page is one empty widget, as the bare window is.
#include "engine/app_context.h"

#include <QWidget>

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(solvane::engine::AppContext* context) {
    context->setRootWidget(new QWidget());
    return 0;
}
