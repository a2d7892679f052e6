#pragma once
// The media player behind the audio and video views, as the application sees it.
//
// Qt Multimedia, with the sound and codec libraries it brings along, is a large part of what
// the program would otherwise load before its first frame, and no page before sign-in plays
// anything. So the players live in a module of their own, data/app_media.so, which the
// application loads when its first player is made; tests link the same players in directly.
//
// Only this header's plain interface and callbacks cross between module and application: no
// class with a meta-object is shared, so signal connections and casts never depend on which
// library's copy of a symbol a caller sees.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QSize;
class QUrl;
class QWidget;

namespace solvane::media {

enum class MediaStatus { other, loaded, endOfMedia, invalid };

// What the player reports, always on the thread that made it, from its own event handling.
struct MediaPlayerEvents {
    std::function<void()> playbackStateChanged;
    std::function<void()> metaDataChanged;
    std::function<void(qint64)> positionChanged;
    std::function<void(MediaStatus)> mediaStatusChanged;
    std::function<void(const QString&)> errorOccurred;
};

// One player with its audio output. Destroying it stops playback; no event arrives afterwards.
class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // False when the system has no playback for it (no back-end).
    virtual bool isAvailable() const = 0;
    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    virtual MediaStatus status() const = 0;
    virtual QString errorString() const = 0;
    // The video's resolution from its metadata; empty when unknown.
    virtual QSize resolution() const = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setPlaybackRate(double rate) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setPosition(qint64 position) = 0;
    // A widget showing the player's picture, owned by `parent`.
    virtual QWidget* createVideoView(QWidget* parent) = 0;
    // Shows a view made by createVideoView full screen, or back in its place (Escape does too).
    virtual void toggleFullScreen(QWidget* view) = 0;
};

// A new player, or null with `error` set when the players cannot be had (the module is
// missing or broken).
std::unique_ptr<MediaPlayer> makeMediaPlayer(MediaPlayerEvents events, QString& error);

} // namespace solvane::media

// The module's entry point: a new player the caller owns.
extern "C" solvane::media::MediaPlayer* solvane_media_make_player(solvane::media::MediaPlayerEvents* events);
