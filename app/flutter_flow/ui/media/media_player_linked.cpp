// Tests and tools: the players are linked in.
#include "flutter_flow/ui/media/ff_media_player.h"

namespace solvane::media {

std::unique_ptr<MediaPlayer> makeMediaPlayer(MediaPlayerEvents events, QString&) {
    return std::unique_ptr<MediaPlayer>(solvane_media_make_player(&events));
}

} // namespace solvane::media
