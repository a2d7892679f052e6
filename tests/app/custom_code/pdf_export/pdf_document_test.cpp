/*
 * Exercises the PDF layout engine directly. a4Theme builds an A4 PageTheme from four font assets,
 * and saveFlow lays a list of elements out as one multi-page flow under a header showing the page
 * number, then writes the bytes to a temporary file. The tests read the file back with pdftotext,
 * pdffonts and pdftoppm through pdf_test: text per page, word boxes, embedded fonts and rendered
 * pixels. They check page breaking with the header repeated, right-to-left placement, drawn
 * colours, and the PdfError raised for an element taller than a page and for font data that is
 * missing or not TrueType.
 */
#include "pdf_test_support.h"

#include "custom_code/actions/export_chat_to_pdfs.h"
#include "flutter_flow/known_folders.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace solvane::pdf;

namespace {

QByteArray asset(const QString& name) {
    QFile file(solvane::KnownFolders::assets() + "/assets/fonts/" + name);
    // A failed open is recorded as a test failure and returns empty bytes, which PdfDocument then
    // rejects.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

PageTheme a4Theme() {
    PageTheme theme;
    // A4 in points. With 56.69 on each side the text width is 595.28 − 113.38 = 481.9, and the
    // right margin sits at 538.59.
    theme.pageSize = QSizeF(595.28, 841.89);
    theme.margins = QMarginsF(56.69, 56.69, 56.69, 56.69);
    theme.regularFont = asset("NotoNaskhArabic-Regular.ttf");
    theme.boldFont = asset("NotoNaskhArabic-Bold.ttf");
    theme.companionRegularFont = asset("NotoSans-Regular.ttf");
    theme.companionBoldFont = asset("NotoSans-Bold.ttf");
    return theme;
}

Element plain(const QString& text, Direction direction = Direction::LeftToRight) {
    // One 11-point, non-bold span with the default colour.
    return solvane::pdf::text({Span{text, 11}}, direction);
}

class PdfDocumentTest : public ::testing::Test {
protected:
    // Saves one flow with a numbered header into a file of the temporary folder.
    QString saveFlow(std::vector<Element> elements, int* pages = nullptr) {
        PdfDocument document(a4Theme());
        MultiPage page;
        // The header is rebuilt for each page with that page's number and gets 12 points of space
        // below it.
        page.header = [](int number) {
            return padded(QMarginsF(0, 0, 0, 12),
                          row(solvane::pdf::text({Span{"Header left", 16, true}}),
                              solvane::pdf::text({Span{"Page " + QString::number(number), 12}})));
        };
        page.elements = std::move(elements);
        document.addPage(std::move(page));
        const QString path = dir.filePath("out.pdf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document.save());
        if (pages) {
            *pages = document.pageCount();
        }
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PdfDocumentTest, FlowBreaksAcrossA4PagesWithHeaderOnEach) {
    std::vector<Element> elements;
    for (int i = 1; i <= 120; ++i) {
        // Ten-point gaps between 120 paragraphs push the flow past two pages.
        elements.push_back(plain(QStringLiteral("Paragraph %1 of the flow").arg(i, 3, 10, QChar('0'))));
        elements.push_back(gap(10));
    }
    int pages = 0;
    const QString path = saveFlow(std::move(elements), &pages);
    EXPECT_GE(pages, 3);
    // The document's own page count must match the number of pages in the written file.
    EXPECT_EQ(pdf_test::pageCount(path), pages);
    EXPECT_EQ(pdf_test::pdfInfo(path, "Page size"), "595 x 842 pts (A4)");

    QString all;
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdf_test::pdfText(path, p);
        EXPECT_TRUE(page.contains("Header left")) << p;
        EXPECT_TRUE(page.contains("Page " + QString::number(p))) << p;
        all += page;
    }
    qsizetype last = -1;
    for (int i = 1; i <= 120; ++i) {
        // indexOf searches from the start, so a paragraph appearing twice would return its first
        // hit and still keep the order check honest.
        const qsizetype at =
            all.indexOf(QStringLiteral("Paragraph %1 of the flow").arg(i, 3, 10, QChar('0')));
        ASSERT_GT(at, last) << i; // present once, in order, never cut
        last = at;
    }
}

TEST_F(PdfDocumentTest, ArabicAndLatinComeBackAsText) {
    const QString arabic = QString::fromUtf8("مرحبا بكم في التقرير السنوي");
    const QString path = saveFlow({
        plain(arabic, Direction::RightToLeft),
        solvane::pdf::text(
            {Span{"Mixed ", 11}, Span{QString::fromUtf8("نص"), 11, true}, Span{" and 42 @home", 11}}),
        solvane::pdf::text({Span{"Bold Latin", 13, true, QColor(0x15, 0x65, 0xC0)}}),
    });
    const QString text = pdf_test::pdfText(path);
    for (const QString& word : arabic.split(' ')) {
        EXPECT_TRUE(text.contains(word)) << word.toStdString() << " in " << text.toStdString();
    }
    for (const char* latin : {"Mixed", "and 42 @home", "Bold Latin", "Header left"}) {
        EXPECT_TRUE(text.contains(latin)) << latin << " in " << text.toStdString();
    }
    // The bold Arabic span inside a Latin line must also come back.
    EXPECT_TRUE(text.contains(QString::fromUtf8("نص")));
    // The right-to-left paragraph hangs from the right margin (538.59 points), the others from
    // the left one (56.69 points).
    double arabicRight = 0;
    double latinLeft = 1000;
    // Pulls xMin, xMax and the word itself from each word line of `pdftotext -bbox` output.
    static const QRegularExpression word(
        QStringLiteral("xMin=\"([\\d.]+)\".*xMax=\"([\\d.]+)\".*>(.+)</word>"));
    for (const QString& line : pdf_test::runTool("pdftotext", {"-bbox", path, "-"}).split('\n')) {
        const auto m = word.match(line);
        if (!m.hasMatch()) {
            continue;
        }
        // NFKC folds Arabic presentation forms in the extracted text back to base letters.
        // hasArabic does not count presentation forms, so the normalization is needed for Arabic
        // words to be recognized.
        if (solvane::pdf_export::hasArabic(m.captured(3).normalized(QString::NormalizationForm_KC))) {
            arabicRight = std::max(arabicRight, m.captured(2).toDouble());
        } else {
            latinLeft = std::min(latinLeft, m.captured(1).toDouble());
        }
    }
    // 538.59 is the page width 595.28 minus the 56.69 right margin.
    EXPECT_NEAR(arabicRight, 538.59, 1.5);
    EXPECT_NEAR(latinLeft, 56.69, 1.5);
    // Only the document's faces are embedded.
    const QString fonts = pdf_test::runTool("pdffonts", {path});
    EXPECT_TRUE(fonts.contains("NotoNaskhArabic-Regular")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("NotoSans-Regular")) << fonts.toStdString();
    // mid(2) skips the two heading lines of the pdffonts table.
    for (const QString& line : fonts.split('\n').mid(2)) {
        EXPECT_TRUE(line.isEmpty() || line.startsWith("NotoNaskhArabic") || line.startsWith("NotoSans"))
            << line.toStdString();
    }
}

TEST_F(PdfDocumentTest, BandsAndRulesAreDrawnInTheirColours) {
    const QString path = saveFlow({
        band(QColor(0xEE, 0xEE, 0xEE), QMarginsF(8, 2, 8, 2), plain("code")),
        gap(20),
        rule(QColor(0x15, 0x65, 0xC0), 4),
    });
    // At 72 dpi one pixel is one point, so the A4 page renders to 595 x 842 pixels.
    pdf_test::runTool("pdftoppm", {"-r", "72", "-png", "-singlefile", path, dir.filePath("page")});
    const QImage image(dir.filePath("page.png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(595, 842));
    auto rowHolds = [&](const QColor& color) {
        // x 60 and 535 lie inside the text area (56.69 to 538.59), while x 50 and 545 lie in the
        // margins. A matching row therefore spans the text width and no more.
        for (int y = 0; y < image.height(); ++y) {
            // A full-width element covers the text width inside the margins.
            if (image.pixelColor(60, y) == color && image.pixelColor(535, y) == color &&
                image.pixelColor(50, y) == QColor(Qt::white) &&
                image.pixelColor(545, y) == QColor(Qt::white)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(rowHolds(QColor(0xEE, 0xEE, 0xEE)));
    EXPECT_TRUE(rowHolds(QColor(0x15, 0x65, 0xC0)));
}

TEST_F(PdfDocumentTest, ElementTallerThanAPageFails) {
    // The text area is 841.89 − 113.38 = 728.51 points tall before the header, so a 729-point gap
    // cannot fit. The band holds 40000 characters and the bold text 20000, both too tall.
    const std::vector<Element> tooTall[] = {
        {gap(729)},
        {plain("fits"), band(QColor(0xEE, 0xEE, 0xEE), QMarginsF(8, 2, 8, 2), plain(QString(40000, 'x')))},
        {solvane::pdf::text({Span{QString(20000, 'y'), 15, true}})},
    };
    for (const auto& elements : tooTall) {
        EXPECT_THROW(saveFlow(elements), PdfError);
    }
    // A 600-point gap is allowed, and the text that follows it moves to the next page instead of
    // failing.
    EXPECT_NO_THROW(saveFlow({gap(600), plain("after a gap that leaves room")}));
}

TEST_F(PdfDocumentTest, FacesMustBeTrueTypeData) {
    PageTheme missing = a4Theme();
    // An empty face or bytes that are not a font make construction itself throw, before any page
    // is added.
    missing.boldFont.clear();
    EXPECT_THROW(PdfDocument{missing}, PdfError);
    PageTheme garbage = a4Theme();
    garbage.regularFont = "not a font";
    EXPECT_THROW(PdfDocument{garbage}, PdfError);
}

} // namespace
