/*
 * Plays one video inside a widget that switches between a loading view, an error label and the
 * picture with its controls. FlutterFlowVideoPlayer takes a controller from the installable
 * factory, or the Qt Multimedia-backed QtVideoController, and runs start() either at construction
 * or on first show when lazyLoad is set. start() awaits the controller's initialize(), which
 * completes through a QPromise settled by media status, error or destruction, then builds the
 * controls and registers the controller in a process-wide list. Each controller's changed signal
 * drives controllerChanged(), which logs the first error, pauses every other listed controller
 * that plays, and picks the shown view again.
 */
#include "flutter_flow/ui/flutter_flow_video_player.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/media/ff_media_player.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QFuture>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPromise>
#include <QScreen>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <cmath>
#include <stdexcept>

// Gives the name in the form Type.value; the empty result after the switch covers any value that
// no case matches.
QString toString(VideoType type) {
    switch (type) {
    case VideoType::network:
        return QStringLiteral("VideoType.network");
    }
    return {};
}

double FFVideoController::aspectRatio() const {
    const QSizeF size = videoSize();
    // Falls back to 1.0 when either side is zero or negative, so callers never divide by zero; a
    // 1920x1080 video gives 1920/1080 ≈ 1.78.
    if (size.width() <= 0 || size.height() <= 0) {
        return 1.0;
    }
    return size.width() / size.height();
}

namespace {

class QtVideoController : public FFVideoController {
public:
    explicit QtVideoController(QString url)
        : url_(std::move(url)) {
        using solvane::media::MediaStatus;
        // Every player event becomes changed(); load outcomes also settle the pending initialize()
        // wait.
        solvane::media::MediaPlayerEvents events;
        events.playbackStateChanged = [this] { emit changed(); };
        events.metaDataChanged = [this] { emit changed(); };
        events.positionChanged = [this](qint64) { emit changed(); };
        events.mediaStatusChanged = [this](MediaStatus status) {
            // Only loaded and invalid end a load: loaded settles with an empty string (success),
            // invalid with the player's error text or a fixed fallback; other statuses leave the
            // wait running.
            if (status == MediaStatus::loaded) {
                settle(QString());
            } else if (status == MediaStatus::invalid) {
                settle(player_->errorString().isEmpty() ? QStringLiteral("invalid media")
                                                        : player_->errorString());
            }
        };
        events.errorOccurred = [this](const QString& message) {
            // settle comes first, so an error during loading makes initialize() throw; after the
            // load pending_ is null and the error is only stored in error_, which the widget shows
            // as the error view. A later error overwrites error_.
            settle(message);
            error_ = message.isEmpty() ? QStringLiteral("playback failed") : message;
            emit changed();
        };
        // unavailable_ is handed to the factory together with the events; when no player comes
        // back, initialize() settles with it at once and every other method falls back to a no-op
        // or zero.
        player_ = solvane::media::makeMediaPlayer(std::move(events), unavailable_);
    }

    ~QtVideoController() override {
        // Whoever still waits for the load learns that it will not happen.
        settle(QStringLiteral("the video was released"));
        // The player, whose callbacks capture this, is released explicitly while every other
        // member still exists.
        player_.reset();
    }

    QCoro::Task<> initialize() override {
        auto pending = std::make_shared<QPromise<QString>>(); // empty result: loaded
        pending->start();
        // pending_ is set before setSource so that a status reported during setSource itself
        // already finds the wait to settle; the local shared_ptr keeps the promise alive in the
        // coroutine frame even after settle resets pending_ or the controller is destroyed.
        pending_ = pending;
        if (player_) {
            player_->setSource(QUrl(url_));
        } else {
            settle(unavailable_);
        }
        QFuture<QString> loaded = pending->future();
        // The coroutine suspends here until settle adds a result; an empty string means loaded,
        // and anything else becomes the runtime_error thrown below.
        const QString error = co_await loaded;
        // Only locals from here: the controller may be gone.
        if (!error.isEmpty()) {
            throw std::runtime_error(error.toStdString());
        }
    }

    void play() override {
        if (player_) {
            player_->play();
        }
    }
    void pause() override {
        if (player_) {
            player_->pause();
        }
    }
    bool isPlaying() const override { return player_ && player_->isPlaying(); }
    std::optional<QString> errorDescription() const override { return error_; }
    // QSizeF() is empty, which aspectRatio turns into 1.0.
    QSizeF videoSize() const override { return player_ ? QSizeF(player_->resolution()) : QSizeF(); }
    void setLooping(bool looping) override {
        if (player_) {
            player_->setLooping(looping);
        }
    }
    void setPlaybackRate(double rate) override {
        if (player_) {
            player_->setPlaybackRate(rate);
        }
    }
    qint64 position() const override { return player_ ? player_->position() : 0; }
    qint64 duration() const override { return player_ ? player_->duration() : 0; }
    void seek(qint64 position) override {
        if (player_) {
            player_->setPosition(position);
        }
    }
    QWidget* createView(QWidget* parent) override {
        // Without a player, a blank widget still fills the picture slot of the controls.
        return player_ ? player_->createVideoView(parent) : new QWidget(parent);
    }
    void toggleFullScreen(QWidget* view) override {
        if (player_) {
            player_->toggleFullScreen(view);
        }
    }

private:
    // Ends the wait of a running load, if any, with this result (empty: loaded).
    void settle(const QString& result) {
        // The isFinished check means only the first outcome counts: a later invalid status, error
        // or the destructor adds no second result, and dropping pending_ afterwards detaches
        // status changes from any promise.
        if (pending_ && !pending_->future().isFinished()) {
            pending_->addResult(result);
            pending_->finish();
        }
        pending_.reset();
    }

    QString url_;
    QString unavailable_; // why there is no player
    // Set only by errorOccurred and never cleared; its presence switches a ready player to the
    // error view.
    std::optional<QString> error_;
    std::shared_ptr<QPromise<QString>> pending_;
    std::unique_ptr<solvane::media::MediaPlayer> player_;
};

// The installed factory; empty until setVideoControllerFactory stores one, and while empty,
// players build QtVideoController.
FFVideoControllerFactory& factory() {
    static FFVideoControllerFactory f;
    return f;
}

// Controllers of players whose start() finished; appended in start(), removed in the player's
// destructor, and walked by controllerChanged to keep a single video playing.
QList<FFVideoController*>& controllers() {
    static QList<FFVideoController*> all;
    return all;
}

// Used as width over height until the video has loaded; for example, a 640-wide player is 360 high
// before then.
constexpr double kDefaultAspectRatio = 16.0 / 9.0;

// Builds a flat tool button showing one icon-font glyph at 22 px; the code point becomes a
// one-character string.
QToolButton* glyphButton(char32_t codePoint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(22);
    button->setFont(font);
    button->setText(QString::fromUcs4(&codePoint, 1));
    button->setAutoRaise(true);
    return button;
}

} // namespace

std::unique_ptr<FFVideoController> makeQtVideoController(const QString& url) {
    return std::make_unique<QtVideoController>(url);
}

void setVideoControllerFactory(FFVideoControllerFactory f) {
    factory() = std::move(f);
}

FlutterFlowVideoPlayer::FlutterFlowVideoPlayer(QString path, VideoType videoType,
                                               FFVideoPlayerSettings settings, QWidget* parent)
    : QWidget(parent)
    , path_(std::move(path))
    , videoType_(videoType)
    , settings_(settings)
    , stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    // The stack holds the loading view first and the error label second; the controls are added
    // third, and only once loading succeeds.
    loadingView_ = buildLoadingView();
    stack_->addWidget(loadingView_);
    errorView_ = FFLabel::fixed(QStringLiteral("Error playing video"), {}, {}, this);
    errorView_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(errorView_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets layouts give the player a height that follows its aspect ratio.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // A factory installed with setVideoControllerFactory wins; otherwise the Qt Multimedia
    // controller is used.
    videoController_ = factory() ? factory()(path_) : makeQtVideoController(path_);
    // When a route is pushed over a widget that contains this player, a playing video is paused if
    // pauseOnNavigate is set.
    routeConnection_ =
        connect(&routeObserver(), &FFRouteObserver::didPush, this, [this](QWidget*, QWidget* covered) {
            if (settings_.pauseOnNavigate && covered && covered->isAncestorOf(this) && videoController_ &&
                videoController_->isPlaying()) {
                videoController_->pause();
            }
        });
    // Without lazyLoad, loading starts now; started_ keeps showEvent from starting it a second
    // time.
    if (!settings_.lazyLoad) {
        started_ = true;
        solvane::startGuarded(QStringLiteral("FlutterFlowVideoPlayer"), start());
    }
    // Shows the loading view, since no controls exist yet.
    rebuild();
}

FlutterFlowVideoPlayer::~FlutterFlowVideoPlayer() {
    disconnect(routeConnection_);
    // The list entry goes before videoController_ destroys the controller, so controllerChanged of
    // another player never reaches a dangling pointer.
    controllers().removeAll(videoController_.get());
}

QList<FFVideoController*> FlutterFlowVideoPlayer::allControllers() {
    // Returns a copy of the registry.
    return controllers();
}

QWidget* FlutterFlowVideoPlayer::buildLoadingView() {
    auto* view = new QWidget(this);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* spinner = new FFCircularProgressIndicator(FlutterFlowTheme::of()->primary(), view);
    spinner->setFixedSize(50, 50);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(FFLabel::fixed(QStringLiteral("Loading"), {}, {}, view), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

QCoro::Task<> FlutterFlowVideoPlayer::start() {
    // self and controller are taken before suspending: the widget may be destroyed while the load
    // runs, and then nothing after the await may touch its members.
    QPointer<FlutterFlowVideoPlayer> self(this);
    FFVideoController* controller = videoController_.get();
    // A failure here is not caught: it ends the start and the loading view stays.
    co_await controller->initialize();
    if (!self) {
        co_return;
    }
    // Looping, registration and the changed connection all wait for a successful load, so a failed
    // load never enters the single-playback list.
    controller->setLooping(settings_.looping);
    playerControls_ = buildPlayerControls();
    stack_->addWidget(playerControls_);
    controllers().append(controller);
    connect(controller, &FFVideoController::changed, this, &FlutterFlowVideoPlayer::controllerChanged);
    if (settings_.autoPlay) {
        controller->play();
    }
    // With playerControls_ set, view() now picks ready, or error if one was already recorded.
    rebuild();
}

void FlutterFlowVideoPlayer::controllerChanged() {
    FFVideoController* controller = videoController_.get();
    // Only the first error is logged; errorLogged_ keeps later changes from adding lines.
    if (const auto error = controller->errorDescription(); error && !errorLogged_) {
        solvane::logLine(QStringLiteral("Error playing video: ") + *error);
        errorLogged_ = true;
    }
    // A controller that starts playing pauses every other registered one; their own changed
    // signals then find them paused, so the pausing does not repeat.
    if (controller->isPlaying()) {
        for (FFVideoController* other : controllers()) {
            if (other != controller && other->isPlaying()) {
                other->pause();
            }
        }
    }
    rebuild();
}

QWidget* FlutterFlowVideoPlayer::buildPlayerControls() {
    auto* controls = new QWidget(this);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The picture takes all spare height; the control bar below it gets its natural height.
    QWidget* picture = videoController_->createView(controls);
    column->addWidget(picture, 1);
    // With showControls off, the player is just the picture.
    if (!settings_.showControls) {
        return controls;
    }
    auto* bar = new QWidget(controls);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    auto* playPause = glyphButton(0xe037, bar); // play_arrow
    auto* position = new QSlider(Qt::Horizontal, bar);
    row->addWidget(playPause);
    row->addWidget(position, 1);
    FFVideoController* controller = videoController_.get();
    // Connections use the controller, bar or picture as context, so they end when those objects
    // are destroyed.
    connect(playPause, &QToolButton::clicked, controller,
            [controller] { controller->isPlaying() ? controller->pause() : controller->play(); });
    connect(position, &QSlider::sliderMoved, controller,
            [controller](int value) { controller->seek(value); });
    // Refreshes the glyph and the slider on every change; while the user drags, the slider is left
    // alone so it does not jump back to the playing position before the seek lands.
    connect(controller, &FFVideoController::changed, bar, [controller, playPause, position] {
        const char32_t glyph = controller->isPlaying() ? 0xe034 : 0xe037; // pause / play_arrow
        playPause->setText(QString::fromUcs4(&glyph, 1));
        if (!position->isSliderDown()) {
            position->setRange(0, static_cast<int>(controller->duration()));
            position->setValue(static_cast<int>(controller->position()));
        }
    });
    if (settings_.allowPlaybackSpeedMenu) {
        auto* speed = glyphButton(0xe9e4, bar); // speed
        auto* menu = new QMenu(speed);
        // Eight fixed rates; each label is the number followed by x, so 1.5 gives "1.5x".
        for (const double rate : {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}) {
            menu->addAction(QString::number(rate) + QLatin1Char('x'), controller,
                            [controller, rate] { controller->setPlaybackRate(rate); });
        }
        speed->setMenu(menu);
        speed->setPopupMode(QToolButton::InstantPopup);
        row->addWidget(speed);
    }
    if (settings_.allowFullScreen) {
        auto* full = glyphButton(0xe5d0, bar); // fullscreen
        connect(full, &QToolButton::clicked, picture,
                [controller, picture] { controller->toggleFullScreen(picture); });
        row->addWidget(full);
    }
    column->addWidget(bar);
    return controls;
}

FlutterFlowVideoPlayer::View FlutterFlowVideoPlayer::view() const {
    // An error counts only once controls exist; a failed load leaves playerControls_ null, so a
    // recorded error cannot switch away from loading.
    if (playerControls_ && videoController_->errorDescription()) {
        return View::error;
    }
    return playerControls_ ? View::ready : View::loading;
}

void FlutterFlowVideoPlayer::rebuild() {
    switch (view()) {
    case View::loading:
        stack_->setCurrentWidget(loadingView_);
        break;
    case View::error:
        stack_->setCurrentWidget(errorView_);
        break;
    case View::ready:
        stack_->setCurrentWidget(playerControls_);
        break;
    }
    // The aspect ratio can change once the video reports its size, so layouts are asked for a new
    // height.
    updateGeometry();
}

double FlutterFlowVideoPlayer::aspectRatio() const {
    // A fixed aspect ratio from the settings wins; otherwise the video's own ratio is used once
    // ready (1.0 if it reports no size), and 16:9 before that.
    if (settings_.aspectRatio) {
        return *settings_.aspectRatio;
    }
    return playerControls_ ? videoController_->aspectRatio() : kDefaultAspectRatio;
}

int FlutterFlowVideoPlayer::heightForWidth(int width) const {
    if (settings_.height) {
        // A fixed height ignores the width; otherwise the height is width over ratio, rounded, so
        // 1280 at 16:9 gives 720.
        return static_cast<int>(std::lround(*settings_.height));
    }
    return static_cast<int>(std::lround(width / aspectRatio()));
}

QSize FlutterFlowVideoPlayer::sizeHint() const {
    int width = 0;
    // Width comes from the settings, else from the enclosing window when the player is not itself
    // the window, else from the primary screen's available area, else 0.
    if (settings_.width) {
        width = static_cast<int>(std::lround(*settings_.width));
    } else if (window() && window() != this) {
        width = window()->width();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->availableGeometry().width();
    }
    return QSize(width, heightForWidth(width));
}

void FlutterFlowVideoPlayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Walks up the parents until one carries the router's page property; once subscribed_ is true,
    // this show and later ones stop searching.
    for (QWidget* w = parentWidget(); w && !subscribed_; w = w->parentWidget()) {
        subscribed_ = w->property(kPageKeyProperty).isValid(); // inside a page of the router
    }
    // The first show starts a lazily loaded video; started_ is already true when loading began in
    // the constructor.
    if (!started_) {
        started_ = true;
        solvane::startGuarded(QStringLiteral("FlutterFlowVideoPlayer"), start());
    }
}
