// Qt Multimedia's player and audio output behind solvane::media::MediaPlayer: the whole of the
// app_media module, and linked into tests directly.
#include "flutter_flow/ui/media/ff_media_backend.h"
#include "flutter_flow/ui/media/ff_media_player.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QSize>
#include <QUrl>
#include <QVideoWidget>

namespace solvane::media {
namespace {

MediaStatus statusOf(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return MediaStatus::loaded;
    case QMediaPlayer::EndOfMedia:
        return MediaStatus::endOfMedia;
    case QMediaPlayer::InvalidMedia:
        return MediaStatus::invalid;
    default:
        return MediaStatus::other;
    }
}

// Holds one QMediaPlayer with its QAudioOutput and forwards each Qt signal to the matching
// callback in events_. A callback left unset is skipped, so a caller may fill in only the events
// it needs.
class QtMediaPlayer final : public MediaPlayer {
public:
    explicit QtMediaPlayer(MediaPlayerEvents events)
        : events_(std::move(events)) {
        // The output is attached before any source is set, so sound comes through from the first
        // play().
        player_.setAudioOutput(&audio_);
        // Connected with the player as context: the connections end with it, before events_.
        QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, [this] {
            if (events_.playbackStateChanged) {
                events_.playbackStateChanged();
            }
        });
        QObject::connect(&player_, &QMediaPlayer::metaDataChanged, &player_, [this] {
            if (events_.metaDataChanged) {
                events_.metaDataChanged();
            }
        });
        QObject::connect(&player_, &QMediaPlayer::positionChanged, &player_, [this](qint64 position) {
            if (events_.positionChanged) {
                events_.positionChanged(position);
            }
        });
        // Qt's status goes through statusOf, so listeners see the same four values that status()
        // returns.
        QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (events_.mediaStatusChanged) {
                                 events_.mediaStatusChanged(statusOf(status));
                             }
                         });
        QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_,
                         [this](QMediaPlayer::Error, const QString& message) {
                             if (events_.errorOccurred) {
                                 events_.errorOccurred(message);
                             }
                         });
    }

    // The disconnect runs before any member is destroyed. After it, members go in reverse order:
    // player_, then audio_, then events_.
    ~QtMediaPlayer() override {
        // Stopping may still report a state change; nobody listens any more.
        QObject::disconnect(&player_, nullptr, &player_, nullptr);
    }

    bool isAvailable() const override { return player_.isAvailable(); }
    void setSource(const QUrl& source) override { player_.setSource(source); }
    void play() override { player_.play(); }
    void pause() override { player_.pause(); }
    // Only PlayingState counts; paused and stopped both give false.
    bool isPlaying() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
    MediaStatus status() const override { return statusOf(player_.mediaStatus()); }
    QString errorString() const override { return player_.errorString(); }
    QSize resolution() const override {
        // When the metadata has no resolution, the value is an invalid QVariant, and toSize() on
        // it gives an empty QSize.
        return player_.metaData().value(QMediaMetaData::Resolution).toSize();
    }
    // Turning looping off sets one pass, not zero: the media plays once and stops.
    void setLooping(bool looping) override { player_.setLoops(looping ? QMediaPlayer::Infinite : 1); }
    void setPlaybackRate(double rate) override { player_.setPlaybackRate(rate); }
    qint64 position() const override { return player_.position(); }
    qint64 duration() const override { return player_.duration(); }
    void setPosition(qint64 position) override { player_.setPosition(position); }
    // Each call makes a new widget and points the player's video output at it, so only the most
    // recently made view receives picture.
    QWidget* createVideoView(QWidget* parent) override {
        auto* view = new QVideoWidget(parent);
        player_.setVideoOutput(view);
        return view;
    }
    void toggleFullScreen(QWidget* view) override {
        // A widget not made by createVideoView fails the cast, and nothing happens.
        if (auto* video = qobject_cast<QVideoWidget*>(view)) {
            video->setFullScreen(!video->isFullScreen());
        }
    }

private:
    MediaPlayerEvents events_;
    // Declared after events_ so that they go first; the output outlives the player using it.
    QAudioOutput audio_;
    QMediaPlayer player_;
};

} // namespace
} // namespace solvane::media

// Chooses the back-end before constructing the player, because Qt reads that choice when its first
// player is made. The callbacks are moved out of *events, which leaves the caller's struct
// emptied. The caller owns and deletes the returned player.
extern "C" solvane::media::MediaPlayer* solvane_media_make_player(solvane::media::MediaPlayerEvents* events) {
    solvane::chooseMediaBackend();
    return new solvane::media::QtMediaPlayer(std::move(*events));
}
