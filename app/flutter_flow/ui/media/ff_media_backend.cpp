#include "flutter_flow/ui/media/ff_media_backend.h"

#include <QByteArray>
#include <QtGlobal>

namespace solvane {

void chooseMediaBackend() {
#ifdef Q_OS_LINUX
    // Read by Qt Multimedia once, when its first player is made.
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) {
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        }
        return true;
    }();
    Q_UNUSED(chosen);
#endif
}

} // namespace solvane
