#pragma once
// The video view of an answer window: loads a video from an address, shows a spinner while it
// loads, the video with its controls once ready, and "Error playing video" when playback fails.
// Only one video of the process plays at a time.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

enum class VideoType { network };
QString toString(VideoType type); // "VideoType.network"

// One video: loading, playback and its picture.
class FFVideoController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the video; throws when it cannot be played.
    virtual QCoro::Task<> initialize() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // The playback error, once one happened.
    virtual std::optional<QString> errorDescription() const = 0;
    // Empty while the video reports no size.
    virtual QSizeF videoSize() const = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setPlaybackRate(double rate) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void seek(qint64 position) = 0;
    // The widget that shows the picture (made once, owned by the parent).
    virtual QWidget* createView(QWidget* parent) = 0;
    // Shows a view made by createView full screen, or back in its place; views that cannot do
    // that ignore it.
    virtual void toggleFullScreen(QWidget* view) { Q_UNUSED(view); }

    // Width over height; 1.0 while the video reports no size.
    double aspectRatio() const;

signals:
    // Playing state, error, size or position changed.
    void changed();
};

// Qt Multimedia's player behind FFVideoController.
std::unique_ptr<FFVideoController> makeQtVideoController(const QString& url);

using FFVideoControllerFactory = std::function<std::unique_ptr<FFVideoController>(const QString& url)>;
// Replaces the controllers players make (tests); an empty factory restores Qt Multimedia's.
void setVideoControllerFactory(FFVideoControllerFactory factory);

struct FFVideoPlayerSettings {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> aspectRatio;
    bool autoPlay = false;
    bool looping = false;
    bool showControls = true;
    bool allowFullScreen = true;
    bool allowPlaybackSpeedMenu = false;
    bool lazyLoad = false; // load when first shown instead of at once
    bool pauseOnNavigate = true;
};

class FlutterFlowVideoPlayer : public QWidget {
    Q_OBJECT
public:
    FlutterFlowVideoPlayer(QString path, VideoType videoType = VideoType::network,
                           FFVideoPlayerSettings settings = {}, QWidget* parent = nullptr);
    ~FlutterFlowVideoPlayer() override;

    enum class View { loading, error, ready };
    View view() const;
    FFVideoController* videoController() const { return videoController_.get(); }
    bool hasPlayerController() const { return playerControls_ != nullptr; }
    bool errorLogged() const { return errorLogged_; }
    bool subscribedToRoutes() const { return subscribed_; }
    // Width (the window's unless given) and height (width over the aspect ratio unless given).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    double aspectRatio() const;

    // Every controller of the players that exist.
    static QList<FFVideoController*> allControllers();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> start();
    void controllerChanged();
    void rebuild();
    QWidget* buildLoadingView();
    QWidget* buildPlayerControls();

    QString path_;
    VideoType videoType_;
    FFVideoPlayerSettings settings_;
    std::unique_ptr<FFVideoController> videoController_;
    QWidget* playerControls_ = nullptr;
    bool errorLogged_ = false;
    bool subscribed_ = false;
    bool started_ = false;
    QMetaObject::Connection routeConnection_;
    QStackedLayout* stack_;
    QWidget* loadingView_;
    QLabel* errorView_;
};
