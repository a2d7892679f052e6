// The gallery renderer as scripts/screens runs it: a couple of entries into a temporary folder.
#include "picture_check.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct RenderRun {
    int exitCode = -1;
    QString errors;
};

RenderRun render(const QString& outDir, const QStringList& extra) {
    QProcess process;
    process.start(QStringLiteral(SOLVANE_BIN_DIR "/solvane-screens"), QStringList{outDir} + extra);
    EXPECT_TRUE(process.waitForFinished(120000));
    return RenderRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                     QString::fromLocal8Bit(process.readAllStandardError())};
}

QImage picture(const QTemporaryDir& dir, const QString& name) {
    return QImage(dir.filePath(name));
}

// The horizontal middle of every pixel of one colour, or -1 when there is none.
double middleOf(const QImage& image, const QColor& colour) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    qint64 count = 0;
    for (int row = 0; row < argb.height(); ++row) {
        for (int column = 0; column < argb.width(); ++column) {
            if (argb.pixel(column, row) == colour.rgba()) {
                sum += column;
                ++count;
            }
        }
    }
    return count == 0 ? -1 : double(sum) / count;
}

} // namespace

TEST(ScreensGalleryTest, DrawsEveryVariantScaledMirroredAndThemed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderRun run =
        render(dir.path(), {QStringLiteral("--only"), QStringLiteral("toolkit-buttons,toolkit-notice")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    const QStringList names{QStringLiteral("toolkit-buttons"), QStringLiteral("toolkit-notice")};
    for (const QString& name : names) {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
            for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                const QString stem = QStringLiteral("%1-%2-%3-").arg(name, language, theme);
                SCOPED_TRACE(stem.toStdString());
                const QImage at96 = picture(dir, stem + QStringLiteral("96.png"));
                const QImage at144 = picture(dir, stem + QStringLiteral("144.png"));
                ASSERT_FALSE(at96.isNull());
                ASSERT_FALSE(at144.isNull());
                EXPECT_FALSE(solvane::gallery::isBlank(at96));
                EXPECT_FALSE(solvane::gallery::isBlank(at144));
                // One logical pixel is 1.5 device pixels at 144 DPI.
                EXPECT_EQ(at144.width(), at96.width() * 3 / 2);
                EXPECT_EQ(at144.height(), at96.height() * 3 / 2);
            }
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.png")}).size(), 16);

    // The theme recolours the page: light and dark differ in their background.
    const QImage light = picture(dir, QStringLiteral("toolkit-buttons-en-light-96.png"));
    const QImage dark = picture(dir, QStringLiteral("toolkit-buttons-en-dark-96.png"));
    EXPECT_EQ(light.pixelColor(2, 2), QColor(0xBB, 0xC0, 0xC7));
    EXPECT_EQ(dark.pixelColor(2, 2), QColor(0x23, 0x27, 0x32));

    // Arabic mirrors the layout: the buttons filled with the primary green stand at the start of
    // their rows, left of the middle in English and right of it in Arabic.
    const QColor primary(0x1F, 0xA3, 0x1C);
    const QImage english = picture(dir, QStringLiteral("toolkit-buttons-en-light-96.png"));
    const QImage arabic = picture(dir, QStringLiteral("toolkit-buttons-ar-light-96.png"));
    const double englishMiddle = middleOf(english, primary);
    const double arabicMiddle = middleOf(arabic, primary);
    ASSERT_GE(englishMiddle, 0);
    ASSERT_GE(arabicMiddle, 0);
    EXPECT_LT(englishMiddle, english.width() / 2.0);
    EXPECT_GT(arabicMiddle, arabic.width() / 2.0);
}

// Every entry starts from its own fixture state: what one entry writes into the stores (the
// sidebar entry makes two projects) shows neither in the entries drawn after it nor in the next
// variant of any entry. The settings page, with its projects, is drawn alone and after it.
TEST(ScreensGalleryTest, AnEntryLooksTheSameWhateverWasDrawnBeforeIt) {
    QTemporaryDir alone;
    QTemporaryDir together;
    ASSERT_TRUE(alone.isValid() && together.isValid());
    const QString settings = QStringLiteral("settings-page-full");
    const RenderRun first = render(
        alone.path(), {QStringLiteral("--only"), settings, QStringLiteral("--dpi"), QStringLiteral("96")});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    // Drawn after the sidebar entry in each variant (entries go in name order per variant).
    const RenderRun second = render(
        together.path(), {QStringLiteral("--only"), settings + QStringLiteral(",workspace-sidebar-projects"),
                          QStringLiteral("--dpi"), QStringLiteral("96")});
    ASSERT_EQ(second.exitCode, 0) << second.errors.toStdString();
    for (const QString& variant : {QStringLiteral("en-light"), QStringLiteral("en-dark"),
                                   QStringLiteral("ar-light"), QStringLiteral("ar-dark")}) {
        const QString file = QStringLiteral("%1-%2-96.png").arg(settings, variant);
        SCOPED_TRACE(file.toStdString());
        const QImage a = picture(alone, file);
        const QImage b = picture(together, file);
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b) << "the picture differs when another entry was drawn before";
    }
}

TEST(ScreensGalleryTest, AnUnknownEntryFailsTheRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const RenderRun run = render(dir.path(), {QStringLiteral("--only"), QStringLiteral("no-such-entry"),
                                              QStringLiteral("--dpi"), QStringLiteral("96")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("no entry named no-such-entry")))
        << run.errors.toStdString();
}

TEST(ScreensGalleryTest, BlankPicturesAreRecognised) {
    QImage plain(40, 30, QImage::Format_ARGB32);
    plain.fill(QColor(0x23, 0x27, 0x32));
    EXPECT_TRUE(solvane::gallery::isBlank(plain));
    EXPECT_TRUE(solvane::gallery::isBlank(QImage()));
    QImage marked = plain;
    marked.setPixelColor(39, 29, Qt::white);
    EXPECT_FALSE(solvane::gallery::isBlank(marked));
}
