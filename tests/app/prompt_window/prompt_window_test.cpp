/*
 * Tests the prompt window widget: status bar colour, title and counter, paging with the
 * Older/Newer tap areas, copying the shown exchange, media slots chosen by exchange type, and how
 * renders are scheduled onto frame ticks under a per-frame time budget. SetUp fixes the English
 * locale and light theme so that texts and colours are deterministic. It routes notices into a
 * recording sink and replaces the clipboard writer with one that records the text and reports
 * success; TearDown undoes both. Changes passed to setInputs are drawn only on a frame tick or
 * after flushScheduledRenders, so tests flush before checking.
 */
#include "window_support.h"

#include "auth/notice_sink.h"
#include "components/prompt_window/answer_markdown_view.h"
#include "custom_code/actions/copy_answer_to_clipboard.h"
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_image_view.h"

#include <QCursor>
#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

namespace {

// These texts are the accessible names of the pager tap areas under the English locale set in
// SetUp.
const QString kOlder = QStringLiteral("Older answer");
const QString kNewer = QStringLiteral("Newer answer");

// Exchanges run newest first: index 0 is Q3, so a new window shows "3/3" and Older moves toward
// Q1. The type and media lists have one entry per exchange.
PromptWindowInputs threeExchanges() {
    PromptWindowInputs in;
    in.status = QStringLiteral("done");
    in.responseType = QStringLiteral("text");
    in.width = 400;
    in.name = QStringLiteral("GPT-5");
    in.exchanges =
        QStringList{QStringLiteral("**Q3**\n\nThird answer"), QStringLiteral("**Q2**\n\nSecond answer"),
                    QStringLiteral("**Q1**\n\nFirst answer")};
    in.exchangeTypes = QStringList{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text")};
    in.exchangeMedia = QStringList{QString(), QString(), QString()};
    return in;
}

class PromptWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFLocalizations::setCurrentLocale(FFLocale{QStringLiteral("en"), {}, {}});
        FlutterFlowTheme::setAmbientBrightness(Brightness::light);
        solvane::setNoticeSink(&notices);
        // The writer returns true to report a successful write, so the copy path goes on to set
        // copied and post its notice.
        solvane::setPlainClipboardWriterForTests([this](const QString& text) {
            clipboardWrites.append(text);
            return true;
        });
    }
    // Resetting both hooks stops later code from writing into this fixture's members after they
    // are destroyed.
    void TearDown() override {
        solvane::setNoticeSink(nullptr);
        solvane::setPlainClipboardWriterForTests({});
    }

    solvane::RecordingNoticeSink notices;
    QStringList clipboardWrites;
};

} // namespace

// In these cases "thinking" gives the success colour even with an error type. Otherwise an error
// status or error type gives the error colour, and anything else gives the fixed blue 0x4791EC.
TEST_F(PromptWindowTest, StatusBarColourFollowsStatusThenResponseType) {
    const auto theme = FlutterFlowTheme::of();
    struct Case {
        const char* status;
        const char* responseType;
        QColor expected;
    };
    const Case cases[] = {
        {"thinking", "text", theme->success()},     {"thinking", "error", theme->success()},
        {"done", "error", theme->error()},          {"error", "error", theme->error()},
        {"done", "text", QColor(0x47, 0x91, 0xEC)}, {"done", "image", QColor(0x47, 0x91, 0xEC)},
    };
    for (const Case& c : cases) {
        PromptWindowInputs in;
        in.status = QString::fromLatin1(c.status);
        in.responseType = QString::fromLatin1(c.responseType);
        PromptWindowWidget window(in);
        EXPECT_EQ(window.statusColor(), c.expected) << c.status << " / " << c.responseType;
    }
}

TEST_F(PromptWindowTest, NewSendInANewChatShowsTheQuestionAndAnEmptyBodyAndCopiesNothing) {
    PromptWindowInputs in;
    in.status = QStringLiteral("thinking");
    in.responseType = QStringLiteral("text");
    in.name = QStringLiteral("Claude Sonnet");
    in.question = QStringLiteral("Why is the sky blue?");
    in.width = 400;
    // Finishing earlier builds first means that pendingBuilds counts only what this window starts.
    AnswerMarkdownView::finishBuilds();
    PromptWindowWidget window(in);
    window.resize(400, 600);
    EXPECT_EQ(AnswerMarkdownView::pendingBuilds(), 0) << "nothing is split for an empty body";

    EXPECT_EQ(window.statusColor(), FlutterFlowTheme::of()->success());
    EXPECT_EQ(window.titleText(), "Claude Sonnet");
    EXPECT_EQ(window.counterText(), "0/0");
    EXPECT_TRUE(visibleLabelTexts(window).contains("Why is the sky blue?"));
    // No placeholder: the body is empty while the bar says the model is thinking.
    EXPECT_EQ(window.answerView()->toPlainText(), "");
    EXPECT_FALSE(visibleLabelTexts(window).contains("Text 1"));

    // With no exchanges, both arrows leave the index at 0 and the counter at "0/0".
    tap(tapAreaNamed(window, kOlder));
    tap(tapAreaNamed(window, kNewer));
    EXPECT_EQ(window.counterText(), "0/0");
    EXPECT_EQ(window.model()->exchangeIndex, 0);

    // press is a coroutine that waitFor runs to completion. With an empty body, nothing is
    // written, no notice is posted and copied stays false.
    QCoro::waitFor(copyButton(window)->press());
    EXPECT_FALSE(window.model()->copied);
    EXPECT_TRUE(notices.notices.empty());
    EXPECT_TRUE(clipboardWrites.isEmpty());

    // With the name cleared, the title falls back to "Thinking..." while the status is thinking.
    in.name.clear();
    window.setInputs(in);
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(window.titleText(), "Thinking...");
}

TEST_F(PromptWindowTest, PagerWalksTheExchangesAndTheDocumentLineStaysOnEveryPage) {
    PromptWindowInputs in = threeExchanges();
    in.docPath = QStringLiteral("C:\\Users\\u\\Documents\\SOLVANE files\\table_1.xlsx");
    in.docName = QStringLiteral("table_1.xlsx");
    PromptWindowWidget window(in);
    window.resize(400, 700);
    // The note is looked up by its key in the current locale. It is asserted to be non-empty so
    // that the contains checks below cannot pass on an empty string.
    const QString note = FFLocalizations::of().getText(QStringLiteral("78xqcstg"));
    ASSERT_FALSE(note.isEmpty());

    // The answer shown once its document is made.
    auto shown = [&] {
        AnswerMarkdownView::finishBuilds();
        return window.answerView()->toPlainText();
    };
    EXPECT_EQ(window.counterText(), "3/3");
    EXPECT_TRUE(shown().contains("Third answer"));

    const struct Step {
        QString arrow;
        const char* counter;
        const char* answer;
    } steps[] = {{kOlder, "2/3", "Second answer"},
                 {kOlder, "1/3", "First answer"},
                 {kOlder, "1/3", "First answer"}, // the oldest: nothing further
                 {kNewer, "2/3", "Second answer"}};
    for (const Step& step : steps) {
        tap(tapAreaNamed(window, step.arrow));
        EXPECT_EQ(window.counterText(), step.counter);
        EXPECT_TRUE(shown().contains(QString::fromLatin1(step.answer))) << step.counter;
        const QStringList labels = visibleLabelTexts(window);
        EXPECT_TRUE(labels.contains(note)) << "document line on page " << step.counter;
    }

    // Once the document path is cleared and the render flushed, the note line goes away.
    in.docPath.clear();
    window.setInputs(in);
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_FALSE(visibleLabelTexts(window).contains(note));
}

// After one Older step the window shows Q2. The clipboard gets that exchange with its bold markers
// removed, "Q2\n\nSecond answer", and a "Copied" notice for 1000 ms.
TEST_F(PromptWindowTest, CopyPutsTheShownExchangeOnTheClipboardAndSaysCopiedForOneSecond) {
    PromptWindowWidget window(threeExchanges());
    tap(tapAreaNamed(window, kOlder));
    QCoro::waitFor(copyButton(window)->press());
    EXPECT_TRUE(window.model()->copied);
    ASSERT_EQ(clipboardWrites.size(), 1);
    EXPECT_EQ(clipboardWrites.first(), "Q2\n\nSecond answer");
    ASSERT_EQ(notices.notices.size(), 1u);
    EXPECT_EQ(notices.notices.front().text, "Copied");
    EXPECT_EQ(notices.notices.front().duration, 1000ms);
}

TEST_F(PromptWindowTest, MediaSlotsFollowTheTypeOfTheExchangeShown) {
    PromptWindowInputs in = threeExchanges();
    // By index, exchange 0 is an image, exchange 1 is audio and exchange 2 is text.
    in.exchangeTypes = QStringList{QStringLiteral("image"), QStringLiteral("audio"), QStringLiteral("text")};
    in.exchangeMedia =
        QStringList{QString(), QStringLiteral("C:\\media/SOLVANE Media\\gen_5_m.wav"), QString()};
    PromptWindowWidget window(in);
    window.resize(400, 900);
    window.show();

    // An image exchange without a path keeps its 320-high slot, empty.
    auto* image = window.findChild<FFImageView*>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->parentWidget()->isVisible());
    EXPECT_EQ(image->parentWidget()->height(), 320);

    // On the audio exchange the image slot hides and the trimmed file name shows.
    tap(tapAreaNamed(window, kOlder));
    EXPECT_FALSE(image->parentWidget()->isVisible());
    EXPECT_TRUE(visibleLabelTexts(window).contains("gen_5_m.wav")) << "name cut at either separator";

    // On the text exchange neither the image slot nor the audio name is shown.
    tap(tapAreaNamed(window, kOlder));
    EXPECT_FALSE(image->parentWidget()->isVisible());
    EXPECT_FALSE(visibleLabelTexts(window).contains("gen_5_m.wav"));
}

TEST_F(PromptWindowTest, UpdatesWaitForTheFrameTickAndCoalesce) {
    PromptWindowInputs in = threeExchanges();
    PromptWindowWidget window(in);
    const int before = window.renderCount();
    // Twenty updates before a tick coalesce into one render. The text ending in " more more" shows
    // that the last input is the one drawn.
    for (int chunk = 0; chunk < 20; ++chunk) {
        in.exchanges->first() += QStringLiteral(" more");
        window.setInputs(in);
    }
    EXPECT_EQ(window.renderCount(), before) << "nothing drawn before the tick";
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(window.renderCount(), before + 1);
    EXPECT_TRUE(window.answerView()->markdownText().endsWith(" more more"));
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(window.renderCount(), before + 1) << "no tick without a change";
}

// Many answers ending in the same frame are drawn over several turns of the event loop once
// the frame's budget is spent, each window still once.
TEST_F(PromptWindowTest, AFrameTickPastItsBudgetLeavesTheRestForTheNextTurn) {
    std::vector<std::unique_ptr<PromptWindowWidget>> windows;
    std::vector<PromptWindowInputs> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back(threeExchanges());
        windows.push_back(std::make_unique<PromptWindowWidget>(inputs.back()));
    }
    std::vector<int> before;
    for (const auto& window : windows) {
        before.push_back(window->renderCount());
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        inputs[i].exchanges->first() += QStringLiteral(" and more");
        windows[i]->setInputs(inputs[i]);
    }
    auto drawn = [&] {
        int count = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            count += windows[i]->renderCount() - before[i];
        }
        return count;
    };
    // With a zero budget each call renders one window and stops, so two calls draw two windows.
    PromptWindowWidget::setRenderBudgetForTests(std::chrono::nanoseconds(0));
    PromptWindowWidget::renderScheduledWithinFrame();
    EXPECT_EQ(drawn(), 1) << "a spent budget stops after the first window";
    PromptWindowWidget::renderScheduledWithinFrame();
    EXPECT_EQ(drawn(), 2);
    // With a real budget restored, the remaining window is drawn on a later turn without an
    // explicit call. The flush then adds nothing, since each window was drawn exactly once.
    PromptWindowWidget::setRenderBudgetForTests(std::chrono::milliseconds(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn() == 3; }, 1000)) << "the rest follows by itself";
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(drawn(), 3) << "each window once";
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(windows[i]->answerView()->markdownText().endsWith(" and more"));
    }
}

// A window made before it is laid out (sixteen windows of a chat opened in a new page) has its
// answer made at the width its layout gives the answer: made once and only painted, not made
// again (or laid out again on the UI thread) once the window is laid out.
// An answer fills the width its window gives it: its lines wrap at the view's edge, and a wider
// window holds more of a line.
TEST_F(PromptWindowTest, AnAnswerWrapsAtTheWidthOfItsWindow) {
    QString answer;
    for (int i = 0; i < 40; ++i) {
        answer +=
            QStringLiteral("A sentence long enough to wrap at any width of a window, number %1. ").arg(i);
    }
    QList<int> firstLines;
    // The same answer is laid out at two widths to compare how much of one line each holds.
    for (const double width : {400.0, 525.0}) {
        PromptWindowInputs in = threeExchanges();
        in.width = width;
        in.exchanges->replace(0, QStringLiteral("**Q3**\n\n") + answer);
        PromptWindowWidget window(in);
        window.resize(qRound(width), 600);
        window.show();
        // Flushing and processing events lets the answer document be made and laid out before it
        // is measured.
        PromptWindowWidget::flushScheduledRenders();
        QCoreApplication::processEvents();
        AnswerMarkdownView* view = window.answerView();
        EXPECT_FALSE(view->isBuilding()) << width;
        const QStringList lines = view->textIn(view->visibleArea()).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3) << width;
        // The second line (the first of the answer's paragraph) ends within the view.
        const int lineEnd = int(view->toPlainText().indexOf(lines.at(1)) + lines.at(1).size()) - 1;
        // The right edge of the line's last character must lie inside the view, which shows that
        // the line wrapped at the view's edge.
        EXPECT_LE(view->characterRect(lineEnd).right(), view->width()) << width;
        firstLines.append(int(lines.at(1).size()));
    }
    // At 525 the first answer line holds more characters than at 400.
    EXPECT_GT(firstLines.at(1), firstLines.at(0)) << "a wider window holds more of a line";
}
