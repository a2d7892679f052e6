/*
 * Tests the local media widgets: an audio player whose single button opens a file, pauses, resumes
 * and replays it, with a status line that shows the position or an error text, and an image view
 * that draws a file fitted into its box. SetUp installs a factory so that every player built
 * afterwards gets a FakeAudioOutput. Each test then drives position, end and failure signals
 * directly and synchronously. TearDown clears the factory, and one test clears it early so that
 * the player uses Qt Multimedia. The last test checks the same player through the prompt window's
 * pager, which reuses it across audio exchanges and releases it on an image one.
 */
#include "window_support.h"

#include "custom_code/widgets/local_audio_player.h"
#include "custom_code/widgets/local_image_view.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/solvane_log.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Stands in for the platform's player: records what the view asked and reports what a test
// makes it report, with no real playback and no waiting.
class FakeAudioOutput : public LocalAudioOutput {
public:
    // The path is recorded before any failure is emitted, so a failing open still counts in
    // opened. The failure is emitted inside open, so the player sees an error raised during its
    // own call.
    void open(const QString& path) override {
        opened.append(path);
        if (failOpen) {
            emit failed(QStringLiteral("decoder refused it"));
        }
    }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    // These helpers emit the output's signals on demand, letting a test set the position, end
    // playback or fail at any point without real playback.
    void at(qint64 ms) { emit positionChanged(ms); }
    void end() { emit reachedEnd(); }
    void fail(const QString& why) { emit failed(why); }

    // The tests read these counters to tell a fresh open (opened grows) from a resume (plays
    // grows).
    QStringList opened;
    int plays = 0;
    int pauses = 0;
    // A test sets this before a tap to make the next open fail.
    bool failOpen = false;
};

class LocalMediaTest : public ::testing::Test {
protected:
    // The English locale makes "Play", "Pause" and the error texts comparable as literals. Each
    // player built after this takes a new fake from the factory.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        FFLocalizations::setCurrentLocale(FFLocale{QStringLiteral("en"), {}, {}});
        setLocalAudioOutputFactory([] { return std::make_unique<FakeAudioOutput>(); });
    }
    // An empty factory is what the Qt Multimedia test relies on for the real output. Clearing it
    // here keeps the fake out of other fixtures.
    void TearDown() override { setLocalAudioOutputFactory({}); }

    // The default 64 bytes of 'a' are not audio. The fake never reads them, so only the file's
    // existence matters. The path is returned even if the write failed, since the check is EXPECT
    // rather than ASSERT.
    QString file(const QString& name, const QByteArray& bytes = QByteArray(64, 'a')) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The cast is valid only while the factory installs FakeAudioOutput. Under an empty factory
    // the output is of another type.
    static FakeAudioOutput* fake(LocalAudioPlayer& player) {
        return static_cast<FakeAudioOutput*>(player.output());
    }

    QTemporaryDir dir;
    // This captures the log lines that the player writes, so a failure message can be compared
    // exactly.
    solvane::LogCapture log;
};

} // namespace

// Times are truncated to whole seconds: 9,999 ms shows as "00:09". Below an hour the format is
// mm:ss. From one hour on it is h:mm:ss with unpadded hours, so 61 × 60,000 + 5,000 = 3,665,000 ms
// gives "1:01:05". A negative time shows as "00:00".
TEST(PlaybackTextTest, PositionsAndFileNames) {
    const struct {
        qint64 ms;
        const char* text;
    } times[] = {{0, "00:00"},
                 {9'000, "00:09"},
                 {9'999, "00:09"},
                 {59 * 60'000 + 59'000, "59:59"},
                 {61 * 60'000 + 5'000, "1:01:05"},
                 {3'723'000, "1:02:03"},
                 {36'000'000, "10:00:00"},
                 {-5'000, "00:00"}};
    for (const auto& t : times) {
        EXPECT_EQ(solvane::playbackTimeText(t.ms), QString::fromLatin1(t.text)) << t.ms;
    }
    const struct {
        const char* path;
        const char* name;
    } names[] = {{"C:\\media\\gen_5_openai_gpt-audio.wav", "gen_5_openai_gpt-audio.wav"},
                 {"C:\\Users\\u\\Documents/SOLVANE Media/17/solvane_audio/gen_5_m.wav", "gen_5_m.wav"},
                 {"/home/u/Documents/SOLVANE Media/17/a.wav", "a.wav"},
                 {"  plain.wav  ", "plain.wav"},
                 {"   ", ""}};
    // Names are cut after the last separator of either kind, so a mixed path ending
    // "solvane_audio/gen_5_m.wav" gives "gen_5_m.wav". The input is trimmed first, so a blank path
    // yields an empty name.
    for (const auto& n : names) {
        EXPECT_EQ(solvane::audioFileName(QString::fromLatin1(n.path)), QString::fromLatin1(n.name)) << n.path;
    }
}

TEST_F(LocalMediaTest, PressesOpenPauseResumeAndReplayAfterTheEnd) {
    const QString path = file("gen_5_m.wav");
    // The surrounding spaces are trimmed both for the shown name and for the path passed to open.
    // A non-blank path keeps the requested height of 72.
    LocalAudioPlayer player(400, 72, "  " + path + " ");
    EXPECT_EQ(player.height(), 72);
    EXPECT_EQ(player.nameText(), "gen_5_m.wav");
    EXPECT_EQ(player.statusText(), "00:00");
    FakeAudioOutput* out = fake(player);

    tap(player.button());
    EXPECT_EQ(out->opened, QStringList{path}) << "the first press opens the trimmed path";
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.button()->accessibleName(), "Pause");
    // 9,400 ms is truncated to 9 seconds.
    out->at(9'400);
    EXPECT_EQ(player.statusText(), "00:09");
    out->at(3'723'000);
    EXPECT_EQ(player.statusText(), "1:02:03");

    tap(player.button());
    EXPECT_EQ(out->pauses, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.button()->accessibleName(), "Play");

    // The third press resumes with play rather than opening the file again.
    tap(player.button());
    EXPECT_EQ(out->plays, 1) << "resumed, not opened again";
    EXPECT_EQ(out->opened.size(), 1);

    // After the end, the next press replays the already-opened file through play. openedPath stays
    // the same and no error is shown.
    out->end();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.button()->accessibleName(), "Play");
    tap(player.button());
    EXPECT_EQ(out->plays, 2) << "the same file again, from its beginning";
    EXPECT_EQ(out->opened.size(), 1);
    EXPECT_EQ(player.openedPath(), path);
    EXPECT_FALSE(player.showsError());
}

// A blank path gives a zero-height player with a hidden button, and toggle opens nothing.
TEST_F(LocalMediaTest, ABlankPathTakesNoSpaceAndAMissingFileSaysSo) {
    LocalAudioPlayer blank(400, 72, "   ");
    EXPECT_EQ(blank.height(), 0);
    EXPECT_FALSE(blank.button()->isVisibleTo(&blank));
    blank.toggle();
    EXPECT_TRUE(fake(blank)->opened.isEmpty());

    const QString path = file("deleted.wav");
    LocalAudioPlayer player(400, 72, path);
    // The existence check happens at press time, so a file removed after construction is never
    // opened and the not-found text replaces the time.
    ASSERT_TRUE(QFile::remove(path)); // deleted after the answer arrived
    tap(player.button());
    EXPECT_TRUE(fake(player)->opened.isEmpty());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.statusText(), "Audio file not found");
    EXPECT_TRUE(visibleLabelTexts(player).contains("Audio file not found"));
}

TEST_F(LocalMediaTest, APlayerFailureIsShownAndTheNextPressTriesAgain) {
    const QString path = file("broken.wav");
    LocalAudioPlayer player(400, 72, path);
    FakeAudioOutput* out = fake(player);

    out->failOpen = true; // reported from inside open
    tap(player.button());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.button()->accessibleName(), "Play");
    EXPECT_EQ(player.statusText(), "This audio cannot be played");
    // The log line names only the file, not the full path, followed by the reason carried by the
    // failed signal.
    EXPECT_EQ(log.lines(), QStringList{"LocalAudioPlayer: cannot play broken.wav: decoder refused it"});

    out->failOpen = false;
    // After a failure, the next press opens the file afresh instead of resuming, and the status
    // resets to "00:00".
    tap(player.button());
    EXPECT_EQ(out->opened.size(), 2) << "opened afresh";
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.statusText(), "00:00");

    // A failure that arrives during playback also stops the player and turns on the error display.
    out->fail("device lost"); // later, while playing
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.showsError());
}

TEST_F(LocalMediaTest, ANewPathStopsWhatPlaysAndTheNextPressOpensTheNewFile) {
    const QString first = file("first.wav");
    const QString second = file("second.wav");
    LocalAudioPlayer player(400, 72, first);
    FakeAudioOutput* out = fake(player);
    tap(player.button());
    out->at(5'000);

    // Changing the path while playing pauses the output once and resets both the time and the
    // name. The following press opens the new path, not the old one.
    player.setPath(second);
    EXPECT_EQ(out->pauses, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.statusText(), "00:00");
    EXPECT_EQ(player.nameText(), "second.wav");
    tap(player.button());
    EXPECT_EQ(out->opened, (QStringList{first, second}));
}

// Qt Multimedia itself, with no waiting on real playback: a file that is no audio (or a system
// without audio playback, as under the off-screen platform) ends in the error text.
TEST_F(LocalMediaTest, QtMultimediaThatCannotPlayEndsInTheErrorText) {
    // The real output reports asynchronously, so the check polls for up to ten seconds. 4096 bytes
    // of 'x' are not decodable audio.
    setLocalAudioOutputFactory({});
    const QString path = file("not-audio.wav", QByteArray(4096, 'x'));
    LocalAudioPlayer player(400, 72, path);
    tap(player.button());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.showsError(); }, 10'000));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.statusText(), "This audio cannot be played");
}

TEST_F(LocalMediaTest, ImageViewDrawsTheFileOrTheBrokenBoxAndNothingForABlankPath) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = dir.filePath("gen.png");
    ASSERT_TRUE(picture.save(path));

    LocalImageView blank(400, 320, "  ");
    EXPECT_EQ(blank.state(), FFImageView::State::empty);
    EXPECT_EQ(blank.sizeHint(), QSize(0, 0));

    LocalImageView view(400, 320, path);
    view.resize(400, 320);
    view.show();
    // Loading happens after show, so the state is polled. The scale is min(400/40, 320/20) = 10,
    // so the picture becomes 400 × 200 and sits (320 − 200) / 2 = 60 from the top.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.state() == FFImageView::State::loaded; }, 5000));
    // Fitted inside with its aspect ratio kept: 400 x 200, centred.
    EXPECT_EQ(view.imageRect(), QRectF(0, 60, 400, 200));

    // After the file is removed, a repaint turns the state to broken.
    ASSERT_TRUE(QFile::remove(path));
    view.repaint();
    EXPECT_EQ(view.state(), FFImageView::State::broken);
}

TEST_F(LocalMediaTest, AnswerWindowPagesBetweenAudioAnswersAndReleasesThePlayerOnAnImage) {
    const QString first = file("gen_1_a.wav");
    const QString second = file("gen_2_a.wav");
    const QString gone = dir.filePath("gen_3.png"); // never written: a deleted image
    PromptWindowInputs in;
    in.status = QStringLiteral("done");
    in.responseType = QStringLiteral("audio");
    in.width = 400;
    in.name = QStringLiteral("GPT Audio");
    // Exchanges are listed newest first, so the window opens on Q3, whose media is the second
    // file.
    in.exchanges = QStringList{"**Q3**\n\nsecond", "**Q2**\n\nfirst", "**Q1**\n\npicture"};
    in.exchangeTypes = QStringList{"audio", "audio", "image"};
    // The second entry mixes both separator kinds to check that the shown name is cut at either.
    in.exchangeMedia = QStringList{second, "C:\\media/SOLVANE Media\\gen_1_a.wav", gone};
    PromptWindowWidget window(in);
    window.resize(400, 900);
    window.show();

    LocalAudioPlayer* player = window.audioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(visibleLabelTexts(window).contains("gen_2_a.wav"));

    // Moving to the next audio exchange keeps the same player widget and only changes its path.
    tap(tapAreaNamed(window, "Older answer"));
    ASSERT_EQ(window.audioPlayer(), player) << "the same view, its path changed";
    EXPECT_TRUE(visibleLabelTexts(window).contains("gen_1_a.wav")) << "name cut at either separator";

    // Point the second exchange at a real file and play it from the window.
    in.exchangeMedia = QStringList{second, first, gone};
    // setInputs only schedules a render, so the flush is needed before the Play area reflects the
    // new path.
    window.setInputs(in);
    PromptWindowWidget::flushScheduledRenders();
    tap(tapAreaNamed(window, "Play"));
    EXPECT_EQ(fake(*player)->opened, QStringList{first});

    // The QPointer turns null when the player is deleted, which shows that the image exchange
    // released it.
    QPointer<LocalAudioPlayer> released(player);
    tap(tapAreaNamed(window, "Older answer"));
    EXPECT_TRUE(released.isNull()) << "no audio exchange shown: the player is released";
    auto* image = window.findChild<LocalImageView*>();
    ASSERT_NE(image, nullptr);
    // The image slot is 320 high, and the path was never written, so the view reports broken.
    EXPECT_EQ(image->parentWidget()->height(), 320);
    EXPECT_EQ(image->state(), FFImageView::State::broken);
}
