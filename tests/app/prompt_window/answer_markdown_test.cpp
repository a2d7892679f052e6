#include "answer_body.h"

#include "components/prompt_window/answer_builds.h"
#include "components/prompt_window/answer_look.h"
#include "components/prompt_window/answer_markdown_view.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace {

class AnswerMarkdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        FlutterFlowTheme::registerBundledFonts();
        QCursor::setPos(QPoint(-500, -500));
        AnswerMarkdownView::setLinkLauncherForTests(
            [this](const QString& address) { launched.append(address); });
    }
    void TearDown() override {
        AnswerMarkdownView::setLinkLauncherForTests({});
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    QStringList launched;
};

::testing::AssertionResult showThroughTheEventLoop(AnswerMarkdownView& view, const QString& markdown) {
    view.setMarkdownText(markdown);
    if (!QTest::qWaitFor([&] { return !view.isBuilding(); }, 10000)) {
        return ::testing::AssertionFailure() << "the text was not shown";
    }
    return ::testing::AssertionSuccess();
}

bool inked(const QImage& image, int x, int y, const QColor& background) {
    const QColor c = image.pixelColor(x, y);
    return qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
               qAbs(c.blue() - background.blue()) >
           120;
}

// The ink columns [first, last] of rows [top, bottom) within [from, to); -1 when there is none.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom, int from, int to,
                               const QColor& background) {
    int first = -1;
    int last = -1;
    for (int x = qMax(0, from); x < qMin(to, image.width()); ++x) {
        for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
            if (inked(image, x, y, background)) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

std::pair<int, int> inkRows(const QImage& image, int top, int bottom, int from, int to,
                            const QColor& background) {
    int first = -1;
    int last = -1;
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
        for (int x = qMax(0, from); x < qMin(to, image.width()); ++x) {
            if (inked(image, x, y, background)) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// A point on the left edge of a (left-to-right) character: a click there puts the caret before it.
QPoint leftOf(const AnswerMarkdownView* view, int offset) {
    const QRect box = view->characterRect(offset);
    return {box.left() + 1, box.center().y()};
}

// The style's line pitch: its line height times its font size.
int stylePitch() {
    const TextStyle style = FlutterFlowTheme::of()->bodyMedium();
    return int(std::round(style.lineHeight.value_or(1) * style.fontSize.value_or(14)));
}

} // namespace

TEST_F(AnswerMarkdownTest, ShowsTablesCodeListsAndLinksAsText) {
    Body body(QSize(500, 400));
    body.show(QStringLiteral("# Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\n"
                             "```\nint x = 1;\n```\n\n- one\n- two\n\n1. first\n2. second\n\n"
                             "[site](https://example.com) and ~~old~~ text\n\n> quoted"));
    const QString plain = body.view->toPlainText();
    EXPECT_EQ(plain, QStringLiteral("Plan\nCity\tDays\nRome\t3\nint x = 1;\none\ntwo\nfirst\nsecond\n"
                                    "site and old text\nquoted"));
    const QString seen = body.visibleText();
    for (const char* shown : {"Plan", "Rome", "int x = 1;", "one", "second", "site and old text", "quoted"}) {
        EXPECT_TRUE(seen.contains(QString::fromUtf8(shown))) << shown << " in " << seen.toStdString();
    }
    EXPECT_GT(body.view->height(), 200) << "the view grows with its text; the window's body scrolls";
    // The table's cells stand side by side on one row.
    const int rome = int(plain.indexOf("Rome"));
    const int three = int(plain.indexOf("3", rome));
    EXPECT_EQ(body.view->characterRect(rome).top(), body.view->characterRect(three).top());
    EXPECT_GT(body.view->characterRect(three).left(), body.view->characterRect(rome).right());
}

TEST_F(AnswerMarkdownTest, RawHtmlAndRemoteImagesStayInert) {
    QStringList asked;
    const auto saved = QTextDocument::defaultResourceProvider();
    QTextDocument::setDefaultResourceProvider([&](const QUrl& url) {
        asked.append(url.toString());
        return QVariant();
    });
    AnswerMarkdownView view;
    view.resize(400, 100);
    ASSERT_TRUE(showThroughTheEventLoop(
        view, QStringLiteral("Before <b>loud</b> <img src=\"https://tracker.example/a.png\">\n\n"
                             "![chart](https://tracker.example/chart.png)\n\n<script>alert(1)</script>")));
    view.grab();
    QTextDocument::setDefaultResourceProvider(saved);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    // Raw HTML shows nothing (its text stays, its tags go); a picture shows its description.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Before loud \nchart"));
}

TEST_F(AnswerMarkdownTest, OnlyWebLinksReachTheLauncher) {
    AnswerMarkdownView view;
    const struct Case {
        const char* target;
        bool launched;
    } cases[] = {{"https://example.com/a?b=1", true}, {"http://example.com", true},
                 {"javascript:alert(1)", false},      {"file:///etc/passwd", false},
                 {"data:text/html,hi", false},        {"", false}};
    for (const Case& c : cases) {
        launched.clear();
        view.followLink(QUrl(QString::fromLatin1(c.target)));
        EXPECT_EQ(launched.size(), c.launched ? 1 : 0) << c.target;
    }

    // Clicked in the answer: the web link opens, the script link has no target.
    Body body(QSize(400, 200));
    body.show(QStringLiteral("[run](javascript:alert(1)) and [web](https://example.com)"));
    const QString plain = body.view->toPlainText();
    launched.clear();
    const QPoint run = body.view->characterRect(int(plain.indexOf("run")) + 1).center();
    const QPoint web = body.view->characterRect(int(plain.indexOf("web")) + 1).center();
    EXPECT_EQ(body.view->linkAt(web), "https://example.com");
    EXPECT_EQ(body.view->linkAt(run), "");
    QTest::mouseClick(body.view, Qt::LeftButton, {}, run);
    EXPECT_TRUE(launched.isEmpty());
    QTest::mouseClick(body.view, Qt::LeftButton, {}, web);
    EXPECT_EQ(launched, QStringList{"https://example.com"});
    // A drag that starts on a link selects; it opens nothing.
    launched.clear();
    QTest::mousePress(body.view, Qt::LeftButton, {}, web);
    QTest::mouseMove(body.view, web + QPoint(40, 0));
    QTest::mouseRelease(body.view, Qt::LeftButton, {}, web + QPoint(40, 0));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_FALSE(body.view->selectedText().isEmpty());
}

// Each paragraph, item and cell reads in the direction of its first letter; a line without
// letters follows the page, also when the page's direction changes while it is shown.
TEST_F(AnswerMarkdownTest, EachParagraphTakesTheDirectionOfItsText) {
    for (const Qt::LayoutDirection page : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(page);
        Body body(QSize(400, 300));
        body.show(
            QStringLiteral("السماء زرقاء بسبب التشتت.\n\nEnglish paragraph.\n\n- بند أول\n- item two\n\n"
                           "12345"));
        AnswerMarkdownView* view = body.view;
        const QString plain = view->toPlainText();
        auto startOf = [&](const char* text) {
            return view->characterRect(int(plain.indexOf(QString::fromUtf8(text))));
        };
        const int width = view->width();
        // Arabic starts at the right, English at the left, whatever the page.
        EXPECT_GT(startOf("السماء").right(), width - 10) << page;
        EXPECT_LT(startOf("English").left(), 10) << page;
        EXPECT_GT(startOf("بند").right(), width - 60) << "an Arabic item, indented at the right";
        EXPECT_LT(startOf("item").left(), 60);
        EXPECT_GT(startOf("item").left(), 20) << "an item is indented";
        const QRect digits = startOf("12345");
        EXPECT_EQ(digits.left() < width / 2, page == Qt::LeftToRight) << "digits follow the page";

        // The page turns while the answer is shown: the digits follow it.
        const Qt::LayoutDirection other = page == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
        QGuiApplication::setLayoutDirection(other);
        Body::settle();
        EXPECT_EQ(startOf("12345").left() < width / 2, other == Qt::LeftToRight);
        EXPECT_LT(startOf("English").left(), 10);
    }
}

// Answers end while others stream: texts arrive faster than they are split. The view ends on
// the newest text, and an older text is never shown once a newer one has been asked for.
TEST_F(AnswerMarkdownTest, TheNewestTextWins) {
    AnswerMarkdownView view;
    view.resize(400, 100);
    QStringList shown;
    QObject::connect(&view, &AnswerMarkdownView::documentShown, &view,
                     [&] { shown.append(view.toPlainText()); });
    view.setMarkdownText(QStringLiteral("one"));
    view.setMarkdownText(QStringLiteral("two"));
    view.setMarkdownText(QStringLiteral("three"));
    EXPECT_EQ(view.markdownText(), "three");
    ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000));
    EXPECT_EQ(view.toPlainText(), "three");
    EXPECT_EQ(view.shownMarkdown(), "three");
    EXPECT_FALSE(shown.contains("one")) << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains("two")) << shown.join(", ").toStdString();

    // Split and waiting for its turn when a newer text comes.
    shown.clear();
    view.setMarkdownText(QStringLiteral("four"));
    AnswerMarkdownView::waitForBuildsForTests();
    QCoreApplication::sendPostedEvents();
    view.setMarkdownText(QStringLiteral("five"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000));
    EXPECT_EQ(view.toPlainText(), "five");
    EXPECT_FALSE(shown.contains("four")) << shown.join(", ").toStdString();

    // Empty: nothing shown at once.
    view.setMarkdownText(QString());
    EXPECT_FALSE(view.isBuilding());
    EXPECT_EQ(view.toPlainText(), "");
    ASSERT_TRUE(showThroughTheEventLoop(view, QStringLiteral("three")));
    EXPECT_EQ(view.toPlainText(), "three");
}

// A window closed while its answer is split (New Session, another chat opened) leaves nothing
// behind, and the views that remain still get their text.
TEST_F(AnswerMarkdownTest, AViewClosedWhileItsTextIsSplitIsSafe) {
    const QString longAnswer = paragraphs(300);
    for (const bool waiting : {false, true}) {
        auto* view = new AnswerMarkdownView();
        view->resize(400, 100);
        view->setMarkdownText(longAnswer);
        if (waiting) {
            AnswerMarkdownView::waitForBuildsForTests();
            QCoreApplication::sendPostedEvents();
        }
        delete view;
        ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000))
            << waiting;
    }
    AnswerMarkdownView view;
    ASSERT_TRUE(showThroughTheEventLoop(view, QStringLiteral("still **works**")));
    EXPECT_EQ(view.toPlainText(), "still works");
}

// A long answer read ahead as its window is about to show it: the view given that same copy of
// the text shows the blocks read ahead, as its own split of the text would be, through the event
// loop and when the splits are finished at once; a copy that is only equal is split by its view.
TEST_F(AnswerMarkdownTest, ATextReadAheadIsShownAsItsOwnSplitWouldBe) {
    const QString text = paragraphs(2000); // read in more than one piece
    std::mutex mutex;
    std::map<const AnswerMarkdownView*, QStringList> steps;
    AnswerMarkdownView::setBuildStepObserverForBench(
        [&](const AnswerMarkdownView* view, const char* step, qint64) {
            const std::lock_guard lock(mutex);
            steps[view].append(QString::fromLatin1(step));
        });
    const auto tookReadAhead = [&](const AnswerMarkdownView& view) {
        const std::lock_guard lock(mutex);
        return steps[&view].contains("split read ahead") && !steps[&view].contains("split");
    };

    AnswerMarkdownView own;
    own.resize(400, 100);
    const QString copy(text.constData(), text.size());
    ASSERT_TRUE(showThroughTheEventLoop(own, copy));
    EXPECT_FALSE(tookReadAhead(own));

    AnswerBuilds::instance().readAhead(text);
    AnswerMarkdownView looped;
    looped.resize(400, 100);
    ASSERT_TRUE(showThroughTheEventLoop(looped, text));
    EXPECT_TRUE(tookReadAhead(looped));

    AnswerBuilds::instance().readAhead(text);
    AnswerMarkdownView finished;
    finished.resize(400, 100);
    finished.setMarkdownText(text);
    AnswerMarkdownView::finishBuilds();
    EXPECT_FALSE(finished.isBuilding());
    EXPECT_TRUE(tookReadAhead(finished));
    AnswerMarkdownView::setBuildStepObserverForBench({});

    for (const AnswerMarkdownView* view : {&looped, &finished}) {
        EXPECT_EQ(view->toPlainText(), own.toPlainText());
        EXPECT_EQ(view->blockCount(), own.blockCount());
    }
    EXPECT_GT(own.blockCount(), 2000);
}

// Select from a line near the top to one near the end of a long answer (press, scroll, shift and
// press), copy with the keys: the clipboard holds exactly that text, every block between.
// Select all and copy: the whole answer.
TEST_F(AnswerMarkdownTest, ASelectionAcrossFarBlocksIsCopiedWhole) {
    Body body(QSize(420, 300));
    body.show(paragraphs(2000));
    AnswerMarkdownView* view = body.view;
    const QString plain = view->toPlainText();
    const int from = int(plain.indexOf("Paragraph 3 says")) + 10;
    QTest::mouseClick(view, Qt::LeftButton, {}, leftOf(view, from));
    EXPECT_EQ(view->cursorPosition(), from);

    const int to = int(plain.indexOf("Paragraph 1990 says")) + 14;
    // Scrolled down to it: the view lays out what comes into sight.
    body.bar()->setValue(view->characterRect(to).top() - 100);
    Body::settle();
    const QPoint end = leftOf(view, to);
    ASSERT_TRUE(view->visibleArea().contains(end));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, end);
    EXPECT_EQ(view->selectionStart(), from);
    EXPECT_EQ(view->selectionEnd(), to);

    QGuiApplication::clipboard()->clear();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain.mid(from, to - from));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("| a39 |") == false &&
                QGuiApplication::clipboard()->text().contains("a39\t1"))
        << "a table in between is copied as rows of tab-separated cells";

    // Shift and the arrow keys extend it.
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view->selectionEnd(), to + 1);

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), plain);
    EXPECT_LT(view->laidOutBlocks(), 450) << "selecting and copying all lays out only what is seen";
}

// Dragging the pointer across blocks selects what it passes; a double click selects a word,
// in Arabic too.
TEST_F(AnswerMarkdownTest, DraggingSelectsAcrossBlocksAndScripts) {
    Body body(QSize(420, 400));
    body.show(QStringLiteral("First line in English.\n\n- نص عربي في القائمة\n- second item\n\n"
                             "| الاسم | Value |\n|---|---|\n| تفاح | 12 |\n\nLast paragraph."));
    AnswerMarkdownView* view = body.view;
    const QString plain = view->toPlainText();
    const int from = int(plain.indexOf("English"));
    const int to = int(plain.indexOf("Last")) + 4;
    QTest::mousePress(view, Qt::LeftButton, {}, view->characterRect(from).topLeft() + QPoint(1, 3));
    QTest::mouseMove(view, view->characterRect(plain.indexOf("second")).center());
    QTest::mouseMove(view, view->characterRect(to).topLeft() + QPoint(1, 3));
    QTest::mouseRelease(view, Qt::LeftButton, {}, view->characterRect(to).topLeft() + QPoint(1, 3));
    EXPECT_EQ(view->selectedText(), plain.mid(from, to - from));
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("نص عربي في القائمة")));
    EXPECT_TRUE(view->selectedText().contains(QStringLiteral("تفاح\t12")));

    const int word = int(plain.indexOf(QStringLiteral("عربي")));
    QTest::mouseDClick(view, Qt::LeftButton, {}, view->characterRect(word + 1).center());
    EXPECT_EQ(view->selectedText(), QStringLiteral("عربي"));
}

// Scrolled to the middle of a long answer, the window gets narrower and wider again: the text
// that was at the top of the view stays in view each time. Scrolled to the end, the end shows.
TEST_F(AnswerMarkdownTest, AResizeKeepsTheSameTextInView) {
    Body body(QSize(520, 400));
    body.show(paragraphs(1500));
    AnswerMarkdownView* view = body.view;
    body.bar()->setValue(body.bar()->maximum() / 2);
    Body::settle();
    const QRect seen = view->visibleArea();
    ASSERT_FALSE(seen.isEmpty());
    const int kept = view->offsetAt(seen.topLeft() + QPoint(1, 5));
    const QString line = view->textIn(QRect(seen.left(), view->characterRect(kept).top(), seen.width(), 2));
    ASSERT_TRUE(line.startsWith("Paragraph")) << line.toStdString();
    for (const int width : {360, 700, 520}) {
        body.window.resize(width, 400);
        Body::settle();
        const QRect now = view->visibleArea();
        EXPECT_TRUE(now.intersects(view->characterRect(kept)))
            << width << ": " << body.visibleText().toStdString();
        EXPECT_LE(std::abs(view->characterRect(kept).top() - now.top()), 60) << width;
    }
    EXPECT_LT(view->laidOutBlocks(), 450) << "a new width lays out what is seen, not the whole answer";

    body.bar()->setValue(body.bar()->maximum());
    Body::settle();
    EXPECT_TRUE(body.visibleText().contains("The very end.")) << body.visibleText().toStdString();
    EXPECT_EQ(body.bar()->value(), body.bar()->maximum());
}

// What the view costs follows what is on screen: an answer forty times as long lays out no more
// blocks when shown, scrolled, touched, restyled or turned.
TEST_F(AnswerMarkdownTest, OnlyWhatIsNearTheScreenIsLaidOut) {
    QList<int> laid;
    for (const int count : {100, 4000}) {
        Body body(QSize(420, 300));
        body.show(paragraphs(count));
        AnswerMarkdownView* view = body.view;
        EXPECT_EQ(view->blockCount() > 4000, count == 4000);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(30, 30));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        solvane::applyBrightness(Brightness::dark);
        Body::settle();
        solvane::applyBrightness(Brightness::light);
        body.bar()->setValue(body.bar()->maximum() / 3);
        Body::settle();
        body.window.resize(500, 300);
        Body::settle();
        laid.append(view->laidOutBlocks());
    }
    EXPECT_LE(laid.at(1), laid.at(0) + 60) << laid.at(0) << " vs " << laid.at(1);
    EXPECT_LT(laid.at(1), 450);
}

// Every line is the style's line height apart whatever scripts it holds: Latin, Arabic, Latin
// with one Arabic word, an emoji. List items, table rows and wrapped lines alike.
TEST_F(AnswerMarkdownTest, LinesKeepTheStylesPitchInEveryScript) {
    const int pitch = stylePitch();
    const struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"Latin", "plain words"},
                 {"Arabic", "كلمات عربية"},
                 {"mixed", "words with كلمة inside"},
                 {"emoji", "words with 🎉 inside"},
                 {"digits", "2024 / 12"}};
    QString table = QStringLiteral("| Script | Text |\n|---|---|\n");
    QString list;
    for (const Case& c : cases) {
        table += QStringLiteral("| %1 | %2 |\n").arg(QString::fromUtf8(c.name), QString::fromUtf8(c.text));
        list += QStringLiteral("- %1\n").arg(QString::fromUtf8(c.text));
    }
    Body body(QSize(500, 800));
    body.show(table + QStringLiteral("\n") + list);
    AnswerMarkdownView* view = body.view;
    const QString plain = view->toPlainText();
    QList<int> rows;
    QList<int> items;
    for (const Case& c : cases) {
        rows.append(view->characterRect(int(plain.indexOf(QString::fromUtf8(c.name) + "\t"))).top());
        items.append(view->characterRect(int(plain.lastIndexOf(QString::fromUtf8(c.text)))).top());
    }
    for (int i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i] - rows[i - 1], rows[1] - rows[0]) << "table row " << cases[i].name;
        EXPECT_EQ(items[i] - items[i - 1], pitch) << "list item " << cases[i].name;
    }
    EXPECT_EQ(rows[1] - rows[0], pitch + 2 * 4 + 1) << "a row: one line, its padding and a rule";

    // Wrapped lines of a paragraph in each script.
    for (const Case& c : cases) {
        Body wrapped(QSize(160, 400));
        QString text;
        for (int i = 0; i < 8; ++i) {
            text += QString::fromUtf8(c.text) + QStringLiteral(" ");
        }
        wrapped.show(text);
        // The tops of the lines, as the characters stand on them.
        QList<int> tops;
        const QString all = wrapped.view->toPlainText();
        for (int k = 0; k < all.size(); ++k) {
            const int top = wrapped.view->characterRect(k).top();
            if (tops.isEmpty() || tops.back() != top) {
                tops.append(top);
            }
        }
        ASSERT_GE(tops.size(), 3) << c.name;
        for (int k = 1; k < tops.size(); ++k) {
            EXPECT_EQ(tops[k] - tops[k - 1], pitch) << c.name << " line " << k;
        }
    }
}

// Code text stands inside its band with a margin, not against the band's edge.
TEST_F(AnswerMarkdownTest, CodeTextHasAMarginInsideItsBand) {
    solvane::applyBrightness(Brightness::dark);
    Body body(QSize(400, 200));
    QPalette page = body.view->palette();
    page.setColor(QPalette::Window, Qt::magenta);
    body.view->setPalette(page);
    body.view->setAutoFillBackground(true);
    body.show(QStringLiteral("```\nMMMM = 1\n```"));
    const QImage image = body.view->grab().toImage();
    const QColor around = image.pixelColor(image.width() - 1, image.height() - 1);
    const QColor band = FlutterFlowTheme::of()->primaryBackground();
    const QRect first = body.view->characterRect(0);
    const int row = first.center().y();
    // The band's reading edge, then the text's first ink after it.
    int bandLeft = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, row) == band) {
            bandLeft = x;
            break;
        }
    }
    const auto ink = inkColumns(image, first.top(), first.bottom(), bandLeft + 1, image.width(), band);
    solvane::applyBrightness(Brightness::light);
    ASSERT_GE(bandLeft, 0) << "no code band drawn";
    EXPECT_NE(around, band);
    EXPECT_GE(ink.first - bandLeft, 8) << "code text against its band's edge";
    int bandTop = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(bandLeft + 1, y) == band) {
            bandTop = y;
            break;
        }
    }
    const auto rows = inkRows(image, bandTop, image.height(), ink.first, ink.second + 1, band);
    EXPECT_GE(rows.first - bandTop, 5) << "code text against its band's top";
}

// Selected text is drawn in the selection's colours on its band, whether a text is selected whole
// or in part, with links and pictures' descriptions (drawn in colours of their own) too; text
// outside the selection keeps its own colour.
TEST_F(AnswerMarkdownTest, SelectedTextIsDrawnInTheSelectionsColours) {
    const char* texts[] = {
        "Plain words of a paragraph.",
        "Words before [a link](https://example.com/x) and after.",
        "Here is ![a chart of sales](https://example.com/c.png) as a picture.",
        "كلمات فقرة عربية قصيرة.",
        "- first item of a list\n- second item",
        "| Name | Value |\n|---|---|\n| alpha | beta |",
    };
    for (const char* markdown : texts) {
        Body body(QSize(520, 300));
        QPalette colours = body.view->palette();
        colours.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 0, 255));
        colours.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 0));
        body.view->setPalette(colours);
        body.show(QString::fromUtf8(markdown));
        const QString plain = body.view->toPlainText();
        ASSERT_FALSE(plain.isEmpty());
        const int middle = int(plain.size()) / 2;
        // Whole, then the first half (the selection's edge inside a text).
        for (const auto& [from, to] : {std::pair(0, int(plain.size())), std::pair(0, middle)}) {
            SCOPED_TRACE(std::string(markdown) + (to == int(plain.size()) ? " whole" : " half"));
            body.view->setSelection(from, to);
            const QImage image = body.view->grab().toImage();
            int yellowInSelection = 0;
            int darkInSelection = 0;
            int yellowOutside = 0;
            for (int offset = 0; offset < plain.size(); ++offset) {
                if (!plain.at(offset).isLetterOrNumber()) {
                    continue;
                }
                // The character's inner part: its neighbours' anti-aliased edges stay out.
                const QRect box = body.view->characterRect(offset).adjusted(1, 2, -1, -2);
                const bool selected = offset >= from && offset < to;
                for (int y = box.top(); y <= box.bottom(); ++y) {
                    for (int x = box.left(); x <= box.right(); ++x) {
                        const QColor c = image.pixelColor(x, y);
                        const bool yellow = c.red() > 190 && c.green() > 190 && c.blue() < 90;
                        const bool dark = c.red() < 90 && c.green() < 90 && c.blue() < 120;
                        if (selected) {
                            yellowInSelection += yellow ? 1 : 0;
                            darkInSelection += dark ? 1 : 0;
                        } else {
                            yellowOutside += yellow ? 1 : 0;
                        }
                    }
                }
            }
            EXPECT_GT(yellowInSelection, 0) << "selected text not in the selection's text colour";
            EXPECT_EQ(darkInSelection, 0) << "selected text drawn in the text's own colour";
            EXPECT_EQ(yellowOutside, 0) << "text outside the selection in the selection's colour";
        }
    }
}

// A bullet stands a readable gap before its item's text, on the reading side, centred on the
// middle of the small letters, in either script and either layout.
TEST_F(AnswerMarkdownTest, BulletsStandAGapBeforeTheirTextOnTheSmallLetters) {
    struct Case {
        const char* item;
        Qt::LayoutDirection layout;
    };
    const Case cases[] = {
        {"xxx vvv", Qt::LeftToRight}, {"بند xxx", Qt::LeftToRight},      {"xxx vvv", Qt::RightToLeft},
        {"بند xxx", Qt::RightToLeft}, {"* xxx nested", Qt::LeftToRight},
    };
    for (const Case& c : cases) {
        const QString item = QString::fromUtf8(c.item);
        SCOPED_TRACE(item.toStdString());
        QGuiApplication::setLayoutDirection(c.layout);
        Body body(QSize(400, 200));
        const bool nested = item.startsWith(u'*');
        body.show(nested ? QStringLiteral("- top\n  - ") + item.mid(2) : QStringLiteral("- ") + item);
        AnswerMarkdownView* view = body.view;
        const QString plain = view->toPlainText();
        const int start = nested ? int(plain.indexOf('\n')) + 1 : 0;
        const QImage image = view->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        const QRect line = view->characterRect(start);
        const bool rtl = item.front().script() == QChar::Script_Arabic;
        // The text's box: from its first to its last character.
        const int end = int(plain.size()) - 1;
        const int textLeft = qMin(view->characterRect(start).left(), view->characterRect(end).left());
        const int textRight = qMax(view->characterRect(start).right(), view->characterRect(end).right());
        const auto bullet =
            rtl ? inkColumns(image, line.top(), line.bottom(), textRight + 2, image.width(), background)
                : inkColumns(image, line.top(), line.bottom(), 0, textLeft - 1, background);
        ASSERT_GE(bullet.first, 0) << "no bullet drawn";
        const auto text =
            inkColumns(image, line.top(), line.bottom(), textLeft - 1, textRight + 2, background);
        const int gap = rtl ? bullet.first - text.second - 1 : text.first - bullet.second - 1;
        EXPECT_GE(gap, 6) << "the bullet touches its text";
        EXPECT_LE(gap, 12);
        // The small letters "xxx": the bullet's middle within their middle third.
        const int x = int(plain.indexOf("xxx"));
        const QRect xs = view->characterRect(x).united(view->characterRect(x + 2));
        const auto letters = inkRows(image, line.top(), line.bottom(), xs.left(), xs.right(), background);
        const auto dot =
            inkRows(image, line.top(), line.bottom(), bullet.first, bullet.second + 1, background);
        const double middle = (dot.first + dot.second) / 2.0;
        const double third = (letters.second - letters.first) / 3.0;
        EXPECT_GE(middle, letters.first + third - 1);
        EXPECT_LE(middle, letters.second - third + 1);
    }
}

// Digits beside Arabic words share their baseline: in a table row and in a line the digits'
// ink ends where that of Latin digits in a Latin row ends.
TEST_F(AnswerMarkdownTest, DigitsBesideArabicShareTheLinesBaseline) {
    for (const Qt::LayoutDirection layout : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(layout);
        Body body(QSize(420, 300));
        body.show(QStringLiteral(
            "| Name | Count |\n|---|---|\n| apple | 12 |\n| تفاح | 12 |\n\nplain 12\n\nتفاح 12"));
        AnswerMarkdownView* view = body.view;
        const QString plain = view->toPlainText();
        const QImage image = view->grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        auto digitsBottom = [&](int from) {
            const int at = int(plain.indexOf("12", from));
            const QRect box = view->characterRect(at).united(view->characterRect(at + 1));
            const QRect band = view->characterRect(at);
            return inkRows(image, band.top(), band.bottom() + 1, box.left(), box.right() + 1, background)
                       .second -
                   band.top();
        };
        const int latinRow = digitsBottom(int(plain.indexOf("apple")));
        EXPECT_EQ(digitsBottom(int(plain.indexOf(QStringLiteral("تفاح\t")))), latinRow) << layout;
        EXPECT_EQ(digitsBottom(int(plain.lastIndexOf(QStringLiteral("تفاح")))),
                  digitsBottom(int(plain.indexOf("plain"))))
            << layout;
    }
}

// A screen reader reads the answer through the accessibility interface: a read-only text of
// several lines named by its window, its whole text, the selection, and where each character is.
TEST_F(AnswerMarkdownTest, AScreenReaderReadsTheWholeText) {
    Body body(QSize(420, 300));
    body.view->setAccessibleName(QStringLiteral("Claude Sonnet"));
    body.show(paragraphs(500) + QStringLiteral("\n\nكلمة أخيرة"));
    AnswerMarkdownView* view = body.view;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_TRUE(accessible->state().focusable);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Claude Sonnet");
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    const QString plain = view->toPlainText();
    EXPECT_EQ(text->characterCount(), plain.size());
    EXPECT_EQ(text->text(0, text->characterCount()), plain);
    EXPECT_TRUE(text->text(0, text->characterCount()).endsWith(QStringLiteral("كلمة أخيرة")));
    int start = -1;
    int end = -1;
    text->textAtOffset(int(plain.indexOf("Paragraph 250")) + 2, QAccessible::WordBoundary, &start, &end);
    EXPECT_EQ(plain.mid(start, end - start).trimmed(), "Paragraph");

    view->setSelection(int(plain.indexOf("Paragraph 7 ")), int(plain.indexOf("Paragraph 9 ")));
    int from = -1;
    int to = -1;
    text->selection(0, &from, &to);
    EXPECT_EQ(from, plain.indexOf("Paragraph 7 "));
    EXPECT_EQ(to, plain.indexOf("Paragraph 9 "));
    // A character's place on screen and the character at a place agree.
    const int at = int(plain.indexOf("Paragraph 1 says")) + 4;
    const QRect rect = text->characterRect(at);
    EXPECT_EQ(text->offsetAtPoint(QPoint(rect.left() + 1, rect.center().y())), at);
}

// An emoji is drawn from a font that has it (the packaged colour emoji font), in the answer's
// text, its headings and code and in the screens' labels, never as an empty box.
TEST_F(AnswerMarkdownTest, EmojiComeFromAFontThatHasThem) {
    const answer_view_detail::Look look = answer_view_detail::lookOf(*FlutterFlowTheme::of(), QPalette());
    const struct Case {
        const char* name;
        QFont font;
        const char* emoji;
    } cases[] = {
        {"text", look.body, "😀"},
        {"a heading", look.heading[0], "✅"},
        {"code", look.mono, "🚀"},
        {"Arabic text", fontForText(look.body, QStringLiteral("مرحبا")), "👍🏽"},
        {"a label", FlutterFlowTheme::of()->bodyMedium().toFont(), "🎉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString emoji = QString::fromUtf8(c.emoji);
        const QString before = QStringLiteral("a 1200 ");
        QTextLayout layout(before + emoji + QStringLiteral(" b"), c.font);
        layout.beginLayout();
        layout.createLine().setLineWidth(1000);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns(int(before.size()), int(emoji.size()));
        ASSERT_FALSE(runs.isEmpty());
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            EXPECT_TRUE(FlutterFlowTheme::emojiFamilies().contains(font.familyName()))
                << font.familyName().toStdString();
            EXPECT_TRUE(font.supportsCharacter(emoji.toUcs4().first()));
            for (const quint32 glyph : run.glyphIndexes()) {
                EXPECT_NE(glyph, 0u) << "the font's empty box";
            }
        }
        // Letters and digits stay in the text's own faces.
        for (const QGlyphRun& run : layout.glyphRuns(0, int(before.size()))) {
            EXPECT_FALSE(FlutterFlowTheme::emojiFamilies().contains(run.rawFont().familyName()))
                << run.rawFont().familyName().toStdString();
        }
    }
}
