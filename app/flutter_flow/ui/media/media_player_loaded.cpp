// The application: the players are in data/app_media.so beside app.so, loaded with the first
// player and kept for the rest of the process.
#include "flutter_flow/ui/media/ff_media_player.h"

#include "modules/module_loader.h"

namespace solvane::media {

std::unique_ptr<MediaPlayer> makeMediaPlayer(MediaPlayerEvents events, QString& error) {
    using MakePlayer = MediaPlayer* (*)(MediaPlayerEvents*);
    const auto make = reinterpret_cast<MakePlayer>(
        modules::resolveModuleEntry(QStringLiteral("app_media.so"), "solvane_media_make_player", error));
    if (make == nullptr) {
        error = QStringLiteral("media playback is not available: ") + error;
        return nullptr;
    }
    return std::unique_ptr<MediaPlayer>(make(&events));
}

} // namespace solvane::media
