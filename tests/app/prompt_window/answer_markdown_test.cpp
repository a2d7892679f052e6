#include "components/prompt_window/answer_markdown_view.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/work_pool.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class AnswerMarkdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointer rests outside every window: a view under it hands its documents to its text
        // edit at once.
        QCursor::setPos(QPoint(-500, -500));
        AnswerMarkdownView::setLinkLauncherForTests(
            [this](const QString& address) { launched.append(address); });
    }
    void TearDown() override { AnswerMarkdownView::setLinkLauncherForTests({}); }

    QStringList launched;
};

// Shows the text the way the event loop does: its document made on a pool thread, then installed.
::testing::AssertionResult showThroughTheEventLoop(AnswerMarkdownView& view, const QString& markdown) {
    view.setMarkdownText(markdown);
    if (!QTest::qWaitFor([&] { return !view.isBuilding(); }, 5000)) {
        return ::testing::AssertionFailure() << "the document was not installed";
    }
    return ::testing::AssertionSuccess();
}

// The made document reaches the UI thread, without running the event loop's timers yet.
void letThePoolFinish() {
    AnswerMarkdownView::waitForMadeDocumentsForTests();
    QCoreApplication::sendPostedEvents();
}

// A shown page whose field holds the focus, as the prompt field does, with a view at 400 px.
struct PageWithView {
    explicit PageWithView(QSize size, int viewLeft = 10) {
        page.resize(size);
        field = new QLineEdit(&page);
        view = new AnswerMarkdownView(&page);
        view->setGeometry(viewLeft, 40, 400, 100);
        page.show();
        field->setFocus();
    }
    QWidget page;
    QLineEdit* field;
    AnswerMarkdownView* view;
};

bool anyImage(QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(AnswerMarkdownTest, RendersTablesCodeListsAndLinks) {
    AnswerMarkdownView view;
    view.resize(500, 100);
    view.setMarkdownText(
        QStringLiteral("# Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\n"
                       "```\nint x = 1;\n```\n\n- one\n- two\n\n[site](https://example.com)"));
    AnswerMarkdownView::finishBuilds();
    QTextDocument* document = view.document();
    const QString plain = document->toPlainText();
    EXPECT_TRUE(plain.contains("Rome"));
    EXPECT_TRUE(plain.contains("int x = 1;"));
    EXPECT_FALSE(plain.contains("|---|")) << "the table is a table, not text";

    int tables = 0;
    int lists = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        tables += cursor.currentTable() && cursor.currentTable()->cellAt(cursor).row() == 0 &&
                  cursor.currentTable()->cellAt(cursor).column() == 0;
        lists += block.textList() != nullptr;
    }
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(lists, 2);
    EXPECT_GT(view.height(), 100) << "the view grows with its text; the window's body scrolls";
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
    // Made on a pool thread, as the event loop does it.
    ASSERT_TRUE(showThroughTheEventLoop(
        view, QStringLiteral("Before <b>loud</b> <img src=\"https://tracker.example/a.png\">\n\n"
                             "![chart](https://tracker.example/chart.png)\n\n<script>alert(1)</script>")));
    view.document()->documentLayout()->documentSize(); // lays out, which asks for the images
    view.grab();
    QTextDocument::setDefaultResourceProvider(saved);

    EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
    const QString plain = view.document()->toPlainText();
    EXPECT_FALSE(plain.contains("alert")) << "raw HTML is left out by the safe conversion";
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            EXPECT_LT(it.fragment().charFormat().fontWeight(), QFont::DemiBold)
                << "raw <b> became markup: " << it.fragment().text().toStdString();
        }
    }
    EXPECT_TRUE(anyImage(view.document())) << "the markdown image stays a (never loaded) image";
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

    // A javascript: link in the answer loses its target in the conversion itself.
    view.setMarkdownText(QStringLiteral("[run](javascript:alert(1)) and [web](https://example.com)"));
    AnswerMarkdownView::finishBuilds();
    QStringList anchors;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                anchors.append(it.fragment().charFormat().anchorHref());
            }
        }
    }
    EXPECT_FALSE(anchors.join(' ').contains("javascript")) << anchors.join(", ").toStdString();
    EXPECT_TRUE(anchors.contains("https://example.com"));
}

TEST_F(AnswerMarkdownTest, EachParagraphTakesTheDirectionOfItsText) {
    AnswerMarkdownView view;
    view.setMarkdownText(
        QStringLiteral("السماء زرقاء بسبب التشتت.\n\nEnglish paragraph.\n\n- بند أول\n- item two"));
    AnswerMarkdownView::finishBuilds();
    view.resize(400, 300);
    QList<Qt::LayoutDirection> directions;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().isEmpty()) {
            directions.append(block.textDirection());
        }
    }
    EXPECT_EQ(directions, (QList<Qt::LayoutDirection>{Qt::RightToLeft, Qt::LeftToRight, Qt::RightToLeft,
                                                      Qt::LeftToRight}));
    // Set as it reads: in this left-to-right application the Arabic paragraph ends at the right
    // edge, the English one starts at the left.
    const QTextBlock arabic = view.document()->begin();
    const QTextBlock english = arabic.next();
    const double width = view.document()->textWidth();
    const QRectF arabicLine = arabic.layout()->lineAt(0).naturalTextRect();
    const QRectF englishLine = english.layout()->lineAt(0).naturalTextRect();
    EXPECT_NEAR(arabicLine.right(), width, 2.0);
    EXPECT_GT(arabicLine.left(), 10.0);
    EXPECT_NEAR(englishLine.left(), 0.0, 2.0);
}

// Answers end while others stream: texts arrive faster than documents are made. The view ends
// on the newest text, and a document of an older text is never installed once a newer text has
// been asked for, whether it was still being made or already waiting for its turn to install.
TEST_F(AnswerMarkdownTest, TheNewestTextWinsOverDocumentsStillInTheMaking) {
    AnswerMarkdownView view;
    view.resize(400, 100);
    QStringList installed;
    QObject::connect(&view, &AnswerMarkdownView::documentShown, &view,
                     [&] { installed.append(view.shownDocument()->toPlainText().trimmed()); });

    // Three texts in a row while the first is being made.
    view.setMarkdownText(QStringLiteral("one"));
    view.setMarkdownText(QStringLiteral("two"));
    view.setMarkdownText(QStringLiteral("three"));
    EXPECT_EQ(view.markdownText(), "three");
    ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000));
    EXPECT_EQ(view.shownDocument()->toPlainText().trimmed(), "three");
    EXPECT_EQ(view.shownMarkdown(), "three");
    EXPECT_FALSE(installed.contains("one")) << installed.join(", ").toStdString();
    EXPECT_FALSE(installed.contains("two")) << installed.join(", ").toStdString();

    // A made document waits for its install turn when a newer text comes.
    installed.clear();
    view.setMarkdownText(QStringLiteral("four"));
    letThePoolFinish(); // "four" is made and queued for installing
    view.setMarkdownText(QStringLiteral("five"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000));
    EXPECT_EQ(view.shownDocument()->toPlainText().trimmed(), "five");
    EXPECT_FALSE(installed.contains("four")) << installed.join(", ").toStdString();

    // Back to a text shown before: made again, shown again.
    ASSERT_TRUE(showThroughTheEventLoop(view, QStringLiteral("three")));
    EXPECT_EQ(view.shownDocument()->toPlainText().trimmed(), "three");
}

// A window closed while its answer is made (New Session, another chat opened) leaves nothing
// behind: no crash when the document arrives, nothing installed anywhere, no document leaked
// (the sanitizer build checks the last).
TEST_F(AnswerMarkdownTest, AViewClosedWhileItsDocumentIsMadeIsSafe) {
    QString longAnswer;
    for (int i = 0; i < 300; ++i) {
        longAnswer += QStringLiteral("Paragraph %1 with a [link](https://example.com/%1).\n\n").arg(i);
    }
    enum class Stage { beingMade, waitingToBeInstalled, onlyPainted };
    const struct Case {
        const char* when;
        Stage stage;
    } cases[] = {{"while being made", Stage::beingMade},
                 {"while waiting to be installed", Stage::waitingToBeInstalled},
                 {"while only painted", Stage::onlyPainted}};
    for (const Case& c : cases) {
        PageWithView shown(QSize(420, 200), 0);
        AnswerMarkdownView* view = shown.view;
        view->setMarkdownText(longAnswer);
        if (c.stage == Stage::waitingToBeInstalled) {
            letThePoolFinish();
        } else if (c.stage == Stage::onlyPainted) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->isPreviewing(); }, 5000));
        }
        delete view;
        ASSERT_TRUE(QTest::qWaitFor([&] { return AnswerMarkdownView::pendingBuilds() == 0; }, 5000))
            << c.when;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The views that remain still get their documents.
    AnswerMarkdownView view;
    ASSERT_TRUE(showThroughTheEventLoop(view, QStringLiteral("still **works**")));
    EXPECT_EQ(view.shownDocument()->toPlainText().trimmed(), "still works");
}

// A document made at a width the view no longer has (its window was laid out or resized while
// the document was made) is made again at the new width off the UI thread, and then only
// painted; laid out again by the text edit, a long answer held the UI thread 5-30 ms.
TEST_F(AnswerMarkdownTest, ADocumentMadeAtAnOldWidthIsMadeAgainAtTheNewOne) {
    QString answer;
    for (int i = 0; i < 60; ++i) {
        answer += QStringLiteral("Paragraph %1 wraps over more than one line at either width.\n\n").arg(i);
    }
    PageWithView shown(QSize(620, 300));
    AnswerMarkdownView* view = shown.view;
    view->setMarkdownText(answer);
    letThePoolFinish(); // made at the old width, waiting for its install
    view->resize(560, view->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isBuilding(); }, 5000));
    EXPECT_TRUE(view->isPreviewing()) << "made again, not handed to the text edit to lay out";
    EXPECT_EQ(qRound(view->shownDocument()->textWidth()), view->viewport()->width());
    EXPECT_TRUE(view->shownDocument()->toPlainText().contains("Paragraph 59"));
}

// The page's direction sets that of lines without letters (numbers, symbols), also when it
// changes while the document is being made; a theme change makes the answer again in the new
// colours, and a selection whose text is still there survives it.
TEST_F(AnswerMarkdownTest, DirectionAndThemeChangesReachShownAndPendingDocuments) {
    struct Restore {
        ~Restore() {
            QGuiApplication::setLayoutDirection(Qt::LeftToRight);
            solvane::applyBrightness(Brightness::light);
        }
    } restore;
    solvane::applyBrightness(Brightness::light);
    AnswerMarkdownView view;
    view.resize(400, 100);
    const QString text = QStringLiteral("English `first`.\n\n12345\n\nمرحبا بالعالم");
    ASSERT_TRUE(showThroughTheEventLoop(view, text));
    auto directions = [&] {
        QList<Qt::LayoutDirection> found;
        for (QTextBlock block = view.shownDocument()->begin(); block.isValid(); block = block.next()) {
            found.append(block.textDirection());
        }
        return found;
    };
    EXPECT_EQ(directions(), (QList<Qt::LayoutDirection>{Qt::LeftToRight, Qt::LeftToRight, Qt::RightToLeft}));

    // Arabic page while the next text is made: the number line follows the new page direction.
    view.setMarkdownText(text + QStringLiteral("\n\n67890"));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBuilding(); }, 5000));
    EXPECT_EQ(directions(), (QList<Qt::LayoutDirection>{Qt::LeftToRight, Qt::RightToLeft, Qt::RightToLeft,
                                                        Qt::RightToLeft}));
    // And back on the document shown.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_EQ(directions(), (QList<Qt::LayoutDirection>{Qt::LeftToRight, Qt::LeftToRight, Qt::RightToLeft,
                                                        Qt::LeftToRight}));

    // Select "first", switch to the dark theme: new colours, same selection.
    AnswerMarkdownView::finishBuilds(); // the text edit holds the document that is selected in
    QTextCursor selection(view.document());
    selection.setPosition(8);
    selection.setPosition(13, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    ASSERT_EQ(view.textCursor().selectedText(), "first");
    const QTextDocument* light = view.document();
    solvane::applyBrightness(Brightness::dark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isBuilding(); }, 5000));
    AnswerMarkdownView::finishBuilds(); // handed to the text edit, which holds the selection
    EXPECT_NE(view.document(), light) << "made again for the new theme";
    EXPECT_TRUE(view.document()->toPlainText().startsWith("English first."));
    QColor codeBackground;
    for (auto it = view.document()->begin().begin(); !it.atEnd(); ++it) {
        if (it.fragment().text() == "first") {
            codeBackground = it.fragment().charFormat().background().color();
        }
    }
    EXPECT_EQ(codeBackground, FlutterFlowTheme::of()->primaryBackground())
        << "code in the dark theme's colours";
    EXPECT_EQ(view.textCursor().selectedText(), "first");

    // A new text with something else at that place: the selection goes.
    ASSERT_TRUE(showThroughTheEventLoop(view, QStringLiteral("Another answer entirely.")));
    AnswerMarkdownView::finishBuilds();
    AnswerMarkdownView::finishBuilds();
    EXPECT_FALSE(view.textCursor().hasSelection());
}

// A made document is painted as it was laid out on the pool thread, exactly as the text edit
// paints it once it has taken it over; a touch hands it over at once (so that selecting and
// links work), and so does a quiet moment after the last answer.
TEST_F(AnswerMarkdownTest, AMadeDocumentIsPaintedAsTheTextEditPaintsItUntilItIsTakenOver) {
    struct Restore {
        ~Restore() {
            AnswerMarkdownView::setSettleDelayForTests(std::chrono::milliseconds(400));
            AnswerMarkdownView::setScreenReaderListeningForTests(false);
        }
    } restore;
    AnswerMarkdownView::setSettleDelayForTests(std::chrono::hours(1));
    PageWithView shown(QSize(420, 900));
    AnswerMarkdownView* view = shown.view;
    QLineEdit* field = shown.field;
    const QString answer =
        QStringLiteral("## Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\n```\nint x = 1;\n```\n\n"
                       "- one\n- two\n\nمرحبا [site](https://example.com)");
    ASSERT_TRUE(showThroughTheEventLoop(*view, answer));
    ASSERT_TRUE(view->isPreviewing());
    EXPECT_TRUE(view->document()->isEmpty()) << "the text edit has not taken it over yet";
    EXPECT_TRUE(view->shownDocument()->toPlainText().contains("Rome"));
    EXPECT_GT(view->height(), 100) << "as tall as the made document";
    const QImage painted = view->grab().toImage();

    AnswerMarkdownView::finishBuilds();
    ASSERT_FALSE(view->isPreviewing());
    EXPECT_TRUE(view->document()->toPlainText().contains("Rome"));
    EXPECT_EQ(view->grab().toImage(), painted) << "the same picture before and after the hand-over";

    // A press on the view hands the next document over before the press is handled.
    ASSERT_TRUE(showThroughTheEventLoop(*view, answer + QStringLiteral("\n\nMore.")));
    ASSERT_TRUE(view->isPreviewing());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view->isPreviewing());
    EXPECT_TRUE(view->document()->toPlainText().trimmed().endsWith("More."));

    // Nobody touches it: it stays painted (no layout on the UI thread) ...
    field->setFocus();
    ASSERT_TRUE(showThroughTheEventLoop(*view, QStringLiteral("Untouched.")));
    QTest::qWait(20);
    EXPECT_TRUE(view->isPreviewing());
    // ... unless a screen reader listens: then, once answers have settled, the text edit takes
    // it over by itself.
    AnswerMarkdownView::setSettleDelayForTests(std::chrono::milliseconds(0));
    AnswerMarkdownView::setScreenReaderListeningForTests(true);
    ASSERT_TRUE(showThroughTheEventLoop(*view, QStringLiteral("Settled.")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isPreviewing(); }, 5000));
    AnswerMarkdownView::setScreenReaderListeningForTests(false);
    EXPECT_EQ(view->document()->toPlainText().trimmed(), "Settled.");
}

// An idle pool thread ends after a while, and its fonts go with it. A document made there and
// still painted as made (nobody touched the view) must not draw with that thread's fonts.
TEST_F(AnswerMarkdownTest, AMadeDocumentStillPaintsAfterTheThreadThatMadeItHasEnded) {
    struct Restore {
        ~Restore() { AnswerMarkdownView::setSettleDelayForTests(std::chrono::milliseconds(400)); }
    } restore;
    AnswerMarkdownView::setSettleDelayForTests(std::chrono::hours(1));
    PageWithView shown(QSize(420, 900));
    AnswerMarkdownView* view = shown.view;
    ASSERT_TRUE(showThroughTheEventLoop(
        *view,
        QStringLiteral("## Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\nمرحبا **bold** `code`")));
    ASSERT_TRUE(view->isPreviewing());
    const QImage painted = view->grab().toImage();

    solvane::workPool()->waitForDone(); // every thread that makes documents ends
    EXPECT_EQ(view->grab().toImage(), painted);
}

// The thread that made a document can end before the document reaches its view (an idle pool
// thread ends after a while, and the UI thread may be busy meanwhile). Nothing of that thread's
// fonts may be left in the document by then: the document arrives, is painted and handed to its
// text edit as any other.
TEST_F(AnswerMarkdownTest, ADocumentWhoseMakerEndedBeforeItArrivedPaintsAsAnyOther) {
    struct Restore {
        ~Restore() { AnswerMarkdownView::setSettleDelayForTests(std::chrono::milliseconds(400)); }
    } restore;
    AnswerMarkdownView::setSettleDelayForTests(std::chrono::hours(1));
    const QString answer =
        QStringLiteral("## Plan\n\n| City | Days |\n|---|---|\n| Rome | 3 |\n\nمرحبا **bold** `code`");
    PageWithView reference(QSize(420, 900));
    ASSERT_TRUE(showThroughTheEventLoop(*reference.view, answer));
    const QImage expected = reference.view->grab().toImage();

    PageWithView shown(QSize(420, 900));
    shown.view->setMarkdownText(answer);
    AnswerMarkdownView::waitForMadeDocumentsForTests(); // made, not yet arrived
    solvane::workPool()->waitForDone();                 // every thread that makes documents ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.view->isBuilding(); }, 5000));
    ASSERT_TRUE(shown.view->isPreviewing());
    EXPECT_EQ(shown.view->grab().toImage(), expected);
    AnswerMarkdownView::finishBuilds(); // the text edit takes it over
    EXPECT_EQ(shown.view->grab().toImage(), expected);
}

// A long answer's document takes 100-200 ms to free. Whatever makes a view let go of one (a newer
// answer painted or taken by the text edit in its place, the view closed with either) frees it
// on the work pool, not on the UI thread.
TEST_F(AnswerMarkdownTest, DocumentsAViewLetsGoOfAreFreedOffTheUiThread) {
    struct Case {
        const char* name;
        bool takenOver; // by the text edit, before the view lets go of it
        bool closeView; // else a newer text takes its place
    };
    const Case cases[] = {
        {"a painted document replaced", false, false},
        {"the text edit's document replaced", true, false},
        {"a view closed with a painted document", false, true},
        {"a view closed with the text edit's document", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = std::make_unique<PageWithView>(QSize(420, 600));
        AnswerMarkdownView* view = shown->view;
        ASSERT_TRUE(showThroughTheEventLoop(*view, QStringLiteral("The **first** answer.")));
        if (c.takenOver) {
            view->setFocus();
            ASSERT_FALSE(view->isPreviewing());
        }
        QTextDocument* first = view->shownDocument();
        ASSERT_TRUE(first->toPlainText().contains("first"));
        std::atomic<QThread*> freedOn = nullptr;
        QObject::connect(first, &QObject::destroyed, [&freedOn] { freedOn = QThread::currentThread(); });
        if (c.closeView) {
            shown.reset();
        } else {
            ASSERT_TRUE(showThroughTheEventLoop(*view, QStringLiteral("The second answer.")));
            EXPECT_TRUE(view->shownDocument()->toPlainText().contains("second"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return freedOn.load() != nullptr; }, 5000));
        EXPECT_NE(freedOn.load(), QThread::currentThread());
        EXPECT_TRUE(solvane::workPool()->contains(freedOn.load()));
    }
}

namespace {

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
    for (int x = from; x < to; ++x) {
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
        for (int x = from; x < to; ++x) {
            if (inked(image, x, y, background)) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

} // namespace

// A bullet stands a readable gap before its item's text, on the reading side, and sits above the
// line's baseline (in the middle of the small letters), in either script and either layout.
TEST_F(AnswerMarkdownTest, BulletsStandOnTheBaselineAGapBeforeTheirText) {
    FlutterFlowTheme::registerBundledFonts();
    struct Case {
        const char* item;
        Qt::LayoutDirection layout;
    };
    const Case cases[] = {
        {"first item", Qt::LeftToRight},           {"بند أول في القائمة", Qt::LeftToRight},
        {"first item", Qt::RightToLeft},           {"بند أول في القائمة", Qt::RightToLeft},
        {"نص عربي with English", Qt::RightToLeft}, {"* nested: second level", Qt::LeftToRight},
    };
    for (const Case& c : cases) {
        const QString item = QString::fromUtf8(c.item);
        SCOPED_TRACE(item.toStdString());
        QGuiApplication::setLayoutDirection(c.layout);
        AnswerMarkdownView view;
        view.resize(400, 200);
        const QString markdown = item.startsWith(u'*')
                                     ? QStringLiteral("- top\n  - ") + item.mid(2)
                                     : QStringLiteral("- ") + item + QStringLiteral("\n- ") + item;
        view.setMarkdownText(markdown);
        AnswerMarkdownView::finishBuilds();
        view.resize(400, 200);
        const QImage image = view.grab().toImage();
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        QTextBlock block = view.document()->begin();
        if (item.startsWith(u'*')) {
            block = block.next();
        }
        ASSERT_TRUE(block.isValid());
        const QRectF box = view.document()->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        const QRectF text = line.naturalTextRect().translated(box.topLeft());
        const int top = qRound(box.top() + line.y());
        const int bottom = qRound(box.top() + line.y() + line.height());
        const double baseline = box.top() + line.y() + line.ascent();
        const bool rtl = block.textDirection() == Qt::RightToLeft;
        // The bullet: the ink outside the text's own box on its reading side.
        const auto bullet =
            rtl ? inkColumns(image, top, bottom, qCeil(text.right()), image.width(), background)
                : inkColumns(image, top, bottom, 0, qFloor(text.left()), background);
        ASSERT_GE(bullet.first, 0) << "no bullet drawn";
        const auto textInk =
            inkColumns(image, top, bottom, qFloor(text.left()), qCeil(text.right()), background);
        const int gap = rtl ? bullet.first - textInk.second - 1 : textInk.first - bullet.second - 1;
        EXPECT_GE(gap, 6) << "the bullet touches its text";
        EXPECT_LE(gap, 12);
        const auto rows = inkRows(image, top, bottom, bullet.first, bullet.second + 1, background);
        const double xHeight = QFontMetricsF(view.document()->defaultFont()).xHeight();
        EXPECT_LE(rows.second, baseline) << "the bullet hangs below the baseline";
        EXPECT_GE(rows.first, baseline - xHeight - 2) << "the bullet stands above the small letters";
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

// Digits beside Arabic words, in table cells or in a line, share the words' baseline.
TEST_F(AnswerMarkdownTest, DigitsBesideArabicShareItsBaseline) {
    FlutterFlowTheme::registerBundledFonts(); // digits from the body face, words from an Arabic one
    for (const Qt::LayoutDirection layout : {Qt::LeftToRight, Qt::RightToLeft}) {
        QGuiApplication::setLayoutDirection(layout);
        AnswerMarkdownView view;
        view.resize(400, 200);
        view.setMarkdownText(
            QStringLiteral("| البند | العدد |\n|---|---|\n| تفاح | 12 |\n| 2024 | برتقال |"));
        AnswerMarkdownView::finishBuilds();
        view.resize(400, 200);
        QList<double> baselines;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.text().isEmpty() || block.layout()->lineCount() == 0) {
                continue;
            }
            const QRectF box = view.document()->documentLayout()->blockBoundingRect(block);
            baselines.append(box.top() + block.layout()->lineAt(0).y() + block.layout()->lineAt(0).ascent());
        }
        ASSERT_EQ(baselines.size(), 6);
        for (int row = 0; row < 3; ++row) {
            EXPECT_NEAR(baselines[2 * row], baselines[2 * row + 1], 0.5) << "row " << row;
        }
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}
