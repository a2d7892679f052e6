/*
 * Tests FFImageView by writing pictures into a temporary folder and checking what the view
 * decodes, where it places the picture and what it paints. Decoding finishes later, so each test
 * runs the event loop through waitForState or QTest::qWaitFor before it checks the result. Paint
 * checks go through grab(), which also makes the view look at its file again; the deleted-file and
 * replaced-file tests depend on that.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_image_view.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// A failed save is reported, but the path is still returned, so the caller goes on and fails later
// at its own check.
QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Returns false when qWaitFor times out, so the callers' ASSERT stops the test there rather than
// letting it check a view that is still loading.
bool waitForState(FFImageView& view, FFImageView::State state) {
    return QTest::qWaitFor([&] { return view.state() == state; });
}

} // namespace

TEST(FFImageViewTest, DecodesAFileAndFitsOrCoversItsBoxWithTheAspectKept) {
    QTemporaryDir dir;
    const QString path = writeImage(dir, QStringLiteral("logo.png"), {40, 20}, Qt::red);
    // The surrounding spaces check that the path is trimmed before the file is opened.
    FFImageView view(QStringLiteral("  ") + path + QStringLiteral(" ")); // used trimmed
    view.resize(100, 100);
    ASSERT_TRUE(waitForState(view, FFImageView::State::loaded));
    EXPECT_EQ(view.image().size(), QSize(40, 20));
    // Contain scales by the smaller ratio, min(100/40, 100/20) = 2.5, giving 100x50, centred at y
    // = (100 - 50) / 2 = 25.
    EXPECT_EQ(view.imageRect(), QRectF(0, 25, 100, 50));
    view.setFit(FFImageFit::cover);
    // Cover scales by the larger ratio, 5, giving 200x100, centred at x = (100 - 200) / 2 = -50.
    EXPECT_EQ(view.imageRect(), QRectF(-50, 0, 200, 100));

    view.setFit(FFImageFit::contain);
    // With no corner rounding, the centre pixel is plain picture; (50, 10) lies above the fitted
    // rectangle, which starts at y = 25.
    view.setCornerRadius(0);
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(50, 10), view.palette().color(QPalette::Window))
        << "outside the fitted picture nothing is drawn";
}

TEST(FFImageViewTest, MissingUnreadableAndVanishedFilesShowTheBrokenImageBox) {
    // The brightness is fixed so that the broken box's colour can be compared with LightModeTheme.
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
    };
    // The file has a .png name but holds text, so opening it works and only decoding fails.
    const QString garbage = dir.filePath(QStringLiteral("answer.png"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is no picture");
    }
    const Case cases[] = {{"missing file", dir.filePath(QStringLiteral("gone.png"))},
                          {"unreadable file", garbage},
                          {"a folder", dir.path()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FFImageView view(c.path);
        view.resize(120, 320);
        ASSERT_TRUE(waitForState(view, FFImageView::State::broken));
        EXPECT_TRUE(view.image().isNull());
        const QImage picture = view.grab().toImage();
        EXPECT_EQ(picture.pixelColor(20, 20), LightModeTheme().secondaryBackground())
            << "the box fills its size";
        QAccessibleInterface* iface = accessibleOf(&view);
        EXPECT_EQ(iface->role(), QAccessible::Graphic);
        EXPECT_EQ(iface->text(QAccessible::Description), QStringLiteral("Image could not be shown"));
    }

    // A file deleted after it was shown: the next paint finds it gone.
    const QString path = writeImage(dir, QStringLiteral("gen_1.png"), {10, 10}, Qt::blue);
    FFImageView view(path);
    // An accessible name set here is kept; the description stays empty while the image is loaded.
    view.setAccessibleName(QStringLiteral("Generated image"));
    view.resize(50, 50);
    ASSERT_TRUE(waitForState(view, FFImageView::State::loaded));
    EXPECT_EQ(accessibleOf(&view)->text(QAccessible::Name), QStringLiteral("Generated image"));
    EXPECT_TRUE(accessibleOf(&view)->text(QAccessible::Description).isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    // grab() paints synchronously, and that paint finds the file gone, so the state is already
    // broken without waiting.
    view.grab();
    EXPECT_EQ(view.state(), FFImageView::State::broken);
}

TEST(FFImageViewTest, AReplacedFileKeepsThePreviousPictureUntilTheNewOneIsDecoded) {
    QTemporaryDir dir;
    const QString path = writeImage(dir, QStringLiteral("tile.png"), {10, 10}, Qt::red);
    FFImageView view(path);
    view.resize(10, 10);
    ASSERT_TRUE(waitForState(view, FFImageView::State::loaded));
    // The spy starts after loading, so any state change it records would come from the
    // replacement.
    QSignalSpy states(&view, &FFImageView::stateChanged);

    // Same path, new content (and size, so the change shows even within one second).
    writeImage(dir, QStringLiteral("tile.png"), {20, 10}, Qt::green);
    view.grab(); // the paint notices the change and starts a decode
    // Right after the paint the new decode is still running, yet the state is still loaded.
    EXPECT_EQ(view.state(), FFImageView::State::loaded) << "no loading gap for a changed file";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.image().size() == QSize(20, 10); }));
    // Zero signals means the view never went through another state, not even briefly.
    EXPECT_EQ(states.count(), 0);
}

TEST(FFImageViewTest, ABlankPathDrawsNothingAndTakesNoSpace) {
    // A path of only spaces trims to empty, so the state is empty at once, with no decode to wait
    // for.
    FFImageView view(QStringLiteral("   "));
    EXPECT_EQ(view.state(), FFImageView::State::empty);
    EXPECT_EQ(view.sizeHint(), QSize(0, 0));
    view.resize(30, 30);
    const QImage picture = view.grab().toImage();
    EXPECT_EQ(picture.pixelColor(15, 15), view.palette().color(QPalette::Window));
}
