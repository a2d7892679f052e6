// The application: the players are in data/app_media.so beside app.so, loaded with the first
// player and kept for the rest of the process.
#include "flutter_flow/ui/media/ff_media_player.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace solvane::media {
namespace {

using MakePlayer = MediaPlayer* (*)(MediaPlayerEvents*);

// The folder app.so was loaded from.
QString applicationLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&applicationLibraryFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

MakePlayer loadModule(QString& error) {
    static QString failure;
    static const MakePlayer make = [] {
        QLibrary module(QDir(applicationLibraryFolder()).filePath(QStringLiteral("app_media.so")));
        auto entry = reinterpret_cast<MakePlayer>(module.resolve("solvane_media_make_player"));
        if (entry == nullptr) {
            failure = QStringLiteral("media playback is not available: ") + module.errorString();
        }
        return entry;
    }();
    error = failure;
    return make;
}

} // namespace

std::unique_ptr<MediaPlayer> makeMediaPlayer(MediaPlayerEvents events, QString& error) {
    const MakePlayer make = loadModule(error);
    if (make == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<MediaPlayer>(make(&events));
}

} // namespace solvane::media
