/*
 * Tests the video player against a fake controller, which the factory hands to each player made
 * while a FakeFactory lives, and one test runs against the Qt Multimedia controller. Calls to
 * play, pause and fail on the fake emit changed, and that signal is how the player learns of
 * playback and errors. The cases cover the loading view when the back-end fails, one-at-a-time
 * playback across players, an error that is logged only once, a file that is no video, and a
 * pushed page pausing the player.
 */
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_video_player.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the back-end: initialize fails or succeeds at once, and the tests drive its state
// through its public fields and fail().
class FakeVideoController : public FFVideoController {
public:
    explicit FakeVideoController(bool loads)
        : loads_(loads) {}
    // Throwing here is how a player meets a back-end that cannot load; the tests expect the player
    // to stay in its loading view and log the message.
    QCoro::Task<> initialize() override {
        if (!loads_) {
            throw std::runtime_error("no video back-end");
        }
        co_return;
    }
    // Emitting changed after each state change is what lets the other players see that this one
    // started.
    void play() override {
        playing_ = true;
        emit changed();
    }
    void pause() override {
        playing_ = false;
        emit changed();
    }
    bool isPlaying() const override { return playing_; }
    std::optional<QString> errorDescription() const override { return error_; }
    QSizeF videoSize() const override { return size_; }
    void setLooping(bool looping) override { looping_ = looping; }
    void setPlaybackRate(double) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    void seek(qint64) override {}
    QWidget* createView(QWidget* parent) override { return new QWidget(parent); }

    // Sets the error and notifies, as a back-end would when playback fails.
    void fail(const QString& error) {
        error_ = error;
        emit changed();
    }

    bool loads_;
    bool playing_ = false;
    bool looping_ = false;
    QSizeF size_;
    std::optional<QString> error_;
};

// Players made while it lives get fake controllers that load (or not).
struct FakeFactory {
    // Replaces the global factory; the destructor clears it again, so players made after a
    // FakeFactory goes no longer get fakes.
    explicit FakeFactory(bool loads) {
        setVideoControllerFactory(
            [loads](const QString&) { return std::make_unique<FakeVideoController>(loads); });
    }
    ~FakeFactory() { setVideoControllerFactory({}); }
};

// The cast holds only for players made while a FakeFactory lives.
FakeVideoController* fakeOf(FlutterFlowVideoPlayer& player) {
    return static_cast<FakeVideoController*>(player.videoController());
}

// The answer window's settings.
FFVideoPlayerSettings answerWindowSettings() {
    FFVideoPlayerSettings s;
    s.autoPlay = false;
    s.looping = true;
    s.showControls = true;
    s.allowFullScreen = true;
    s.allowPlaybackSpeedMenu = false;
    s.lazyLoad = false;
    s.pauseOnNavigate = true;
    return s;
}

} // namespace

// The failed initialize leaves no controller, so the set of controllers stays empty and only the
// spinner and "Loading" show.
TEST(FlutterFlowVideoPlayerTest, WithoutABackEndItShowsTheSpinnerAndLoadingAtSixteenByNine) {
    FakeFactory fakes(false);
    solvane::LogCapture log;
    QWidget window;
    window.resize(800, 600);
    auto* player = new FlutterFlowVideoPlayer(QStringLiteral("https://example.com/a.mp4"), VideoType::network,
                                              answerWindowSettings(), &window);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(player->view(), FlutterFlowVideoPlayer::View::loading);
    EXPECT_FALSE(player->hasPlayerController());
    // The window is 800 wide, and 16:9 gives 800 × 9 / 16 = 450 for the height.
    EXPECT_EQ(player->sizeHint(), QSize(800, 450));
    const auto spinners = player->findChildren<FFCircularProgressIndicator*>();
    ASSERT_EQ(spinners.size(), 1);
    EXPECT_TRUE(spinners.first()->isVisible());
    EXPECT_EQ(spinners.first()->size(), QSize(50, 50));
    EXPECT_EQ(spinners.first()->color(), FlutterFlowTheme::of()->primary());
    QStringList texts;
    for (QLabel* label : player->findChildren<QLabel*>()) {
        if (label->isVisible()) {
            texts << label->text();
        }
    }
    EXPECT_EQ(texts, QStringList{QStringLiteral("Loading")});
    EXPECT_TRUE(FlutterFlowVideoPlayer::allControllers().isEmpty());
    EXPECT_EQ(toString(VideoType::network), QStringLiteral("VideoType.network"));
    EXPECT_TRUE(log.contains(QStringLiteral("no video back-end")));
}

TEST(FlutterFlowVideoPlayerTest, StartingOneVideoPausesTheOther) {
    FakeFactory fakes(true);
    FlutterFlowVideoPlayer first(QStringLiteral("https://example.com/1.mp4"), VideoType::network,
                                 answerWindowSettings());
    FlutterFlowVideoPlayer second(QStringLiteral("https://example.com/2.mp4"), VideoType::network,
                                  answerWindowSettings());
    // Processing events lets both initialize coroutines finish, so both players reach the ready
    // view.
    QCoreApplication::processEvents();
    ASSERT_EQ(first.view(), FlutterFlowVideoPlayer::View::ready);
    EXPECT_EQ(FlutterFlowVideoPlayer::allControllers().size(), 2);
    EXPECT_TRUE(fakeOf(first)->looping_);
    EXPECT_FALSE(fakeOf(first)->isPlaying()) << "no autoplay";
    // An empty video size reads as a ratio of 1.0; at 640 by 480 the ratio is 640 / 480 ≈ 1.333.
    EXPECT_DOUBLE_EQ(first.aspectRatio(), 1.0) << "a video without a size";
    fakeOf(first)->size_ = QSizeF(640, 480);
    EXPECT_DOUBLE_EQ(first.aspectRatio(), 640.0 / 480.0);

    fakeOf(first)->play();
    // Starting second pauses first through the changed signal, and starting first again pauses
    // second.
    fakeOf(second)->play();
    EXPECT_FALSE(fakeOf(first)->isPlaying());
    EXPECT_TRUE(fakeOf(second)->isPlaying());
    fakeOf(first)->play();
    EXPECT_FALSE(fakeOf(second)->isPlaying());
}

// After two failures in a row the view shows the error, but only the first message is logged, with
// its prefix.
TEST(FlutterFlowVideoPlayerTest, PlaybackErrorShowsItsTextAndIsLoggedOnce) {
    FakeFactory fakes(true);
    solvane::LogCapture log;
    {
        FlutterFlowVideoPlayer player(QStringLiteral("https://example.com/a.mp4"), VideoType::network,
                                      answerWindowSettings());
        QCoreApplication::processEvents();
        fakeOf(player)->fail(QStringLiteral("decoder failed"));
        fakeOf(player)->fail(QStringLiteral("decoder failed again"));
        EXPECT_EQ(player.view(), FlutterFlowVideoPlayer::View::error);
        EXPECT_TRUE(player.errorLogged());
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Error playing video: decoder failed")});
    }
    // The end of the scope destroys the player, and its controller must leave the shared set.
    EXPECT_TRUE(FlutterFlowVideoPlayer::allControllers().isEmpty()) << "a released player leaves the set";
}

TEST(FlutterFlowVideoPlayerTest, QtMultimediaRejectsAFileThatIsNoVideo) {
    // A 4096-byte file of 'x' under a video extension; initialize must throw, and the coroutine
    // turns the exception into its message, or into an empty string if nothing threw.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("not-a-video.mp4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    std::unique_ptr<FFVideoController> controller =
        makeQtVideoController(QUrl::fromLocalFile(file.fileName()).toString());
    // waitFor runs the coroutine to completion here, before the expectations.
    const QString error = QCoro::waitFor([](FFVideoController& c) -> QCoro::Task<QString> {
        try {
            co_await c.initialize();
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    }(*controller));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(controller->isPlaying());
}

TEST(FlutterFlowVideoPlayerTest, APagePushedOverThePlayersPagePausesIt) {
    FakeFactory fakes(true);
    // A time scale of 0 lets the push finish without an animation to wait on; a signed-in user
    // with the splash stopped lets the router show "/" first.
    solvane::setAnimationTimeScale(0.0);
    AppStateNotifier notifier;
    solvane::plugins::FirebaseUser user;
    user.uid = QStringLiteral("u1");
    notifier.update(SolvaneFirebaseUser::fromFirebaseUser(user));
    notifier.stopShowingSplashImage();
    std::vector<FFRoute> routes{
        {QStringLiteral("answers"), QStringLiteral("/"),
         [](const FFParameters&) {
             return pageOf<FlutterFlowVideoPlayer>(QStringLiteral("https://example.com/a.mp4"),
                                                   VideoType::network, answerWindowSettings(), nullptr);
         }},
        {QStringLiteral("other"), QStringLiteral("/other"),
         [](const FFParameters&) { return pageOf<QLabel>(QStringLiteral("other")); }},
    };
    FFRouter router(notifier, routes);
    router.resize(640, 480);
    router.show();
    QCoreApplication::processEvents();
    auto* player = qobject_cast<FlutterFlowVideoPlayer*>(router.currentPage());
    ASSERT_NE(player, nullptr);
    // The route subscription is what lets the push below reach the player.
    EXPECT_TRUE(player->subscribedToRoutes());
    fakeOf(*player)->play();
    // Pushing "/other" covers the player's page, and with pauseOnNavigate set this must pause it.
    router.push(QStringLiteral("/other"));
    EXPECT_FALSE(fakeOf(*player)->isPlaying());
    solvane::setAnimationTimeScale(1.0);
}
