#include "window_support.h"

#include "components/prompt_window/answer_markdown_view.h"
#include "custom_code/widgets/prompt_workspace_strip.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QScrollBar>

namespace {

WorkspaceWindow record(const QString& model, int exchangeCount) {
    QStringList exchanges;
    for (int i = exchangeCount; i >= 1; --i) {
        exchanges.append(QStringLiteral("**Q%1**\n\nAnswer %1 of %2").arg(i).arg(model));
    }
    return WorkspaceWindow{{"model", model},
                           {"name", model.section('/', 1)},
                           {"status", "done"},
                           {"responseType", "text"},
                           {"question", ""},
                           {"exchanges", exchanges},
                           {"exchangeMedia", QVariantList(exchangeCount, QVariant())},
                           {"exchangeTypes", QStringList(exchangeCount, "text")}};
}

QList<WorkspaceWindow> records(int count) {
    QList<WorkspaceWindow> list;
    for (int i = 0; i < count; ++i) {
        list.append(record(QStringLiteral("provider%1/model-%1").arg(i), 2));
    }
    return list;
}

} // namespace

TEST(PromptWorkspaceStripTest, WindowWidthsShareTheRowDownToTheMinimum) {
    const struct Case {
        int windows;
        int stripWidth;
        int width;
        bool scrolls;
    } cases[] = {{1, 1000, 984, false}, {3, 1000, 325, true}, {5, 1600, 520, true}, {2, 1000, 486, false}};
    // Widths only: every window is made in the first turn, however slow the machine (across
    // turns the last ones may come after the check).
    struct Budget {
        ~Budget() { PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6)); }
    } restore;
    PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::seconds(60));
    for (const Case& c : cases) {
        PromptWorkspaceStrip strip(records(c.windows));
        strip.resize(c.stripWidth, 500);
        strip.show();
        QApplication::processEvents();
        ASSERT_EQ(strip.windows().size(), c.windows);
        for (PromptWindowWidget* window : strip.windows()) {
            EXPECT_EQ(window->width(), c.width) << c.windows << " in " << c.stripWidth;
        }
        EXPECT_EQ(strip.horizontalScrollBar()->maximum() > 0, c.scrolls)
            << c.windows << " in " << c.stripWidth;
        if (c.windows == 5) {
            const QList<PromptWindowWidget*> shown = strip.windows();
            const int visible = static_cast<int>(std::count_if(shown.begin(), shown.end(), [&](QWidget* w) {
                return w->geometry().right() <= strip.viewport()->width();
            }));
            EXPECT_EQ(visible, 3) << "two windows lie outside the visible row";
        }
    }
    EXPECT_EQ(promptWindowWidth(2, std::nan(""), 700), 700) << "unbounded: the app state's width";
    EXPECT_EQ(promptWindowWidth(2, std::nan(""), 300), 640);
}

TEST(PromptWorkspaceStripTest, EmptyListShowsNothing) {
    PromptWorkspaceStrip strip(QList<WorkspaceWindow>{});
    EXPECT_TRUE(strip.windows().isEmpty());
    EXPECT_EQ(strip.sizeHint(), QSize(0, 0));
}

TEST(PromptWorkspaceStripTest, RecordsBecomeTypedInputsWithMissingValuesEmptyOrNone) {
    const PromptWindowInputs bare = promptWindowInputsFrom(WorkspaceWindow{{"model", "a/b"}}, 400);
    EXPECT_EQ(bare.status, "");
    EXPECT_FALSE(bare.exchanges.has_value()) << "no list, not an empty list";
    EXPECT_FALSE(bare.exchangeTypes.has_value());

    const PromptWindowInputs full = promptWindowInputsFrom(
        WorkspaceWindow{
            {"status", 3}, {"name", true}, {"exchangeMedia", QVariantList{QVariant(), "C:\\a.png", 7}}},
        400);
    EXPECT_EQ(full.status, "3");
    EXPECT_EQ(full.name, "true");
    EXPECT_EQ(full.exchangeMedia, (QStringList{"", "C:\\a.png", "7"}));
}

TEST(PromptWorkspaceStripTest, WindowsAreKeptByModelAcrossUpdatesWithTheirPage) {
    QList<WorkspaceWindow> list{record("openai/gpt-5", 3), record("anthropic/claude", 2)};
    PromptWorkspaceStrip strip(list);
    strip.resize(1000, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.waitingCount() == 0; }, 2000));
    PromptWindowWidget* gpt = strip.windowFor("pw_openai/gpt-5");
    ASSERT_NE(gpt, nullptr);
    tap(tapAreaNamed(*gpt, "Older answer"));
    EXPECT_EQ(gpt->counterText(), "2/3");

    // A streamed chunk of the other window, then a new status: the same widgets, the same page.
    const QList<PromptWindowWidget*> before = strip.windows();
    list[1]["status"] = "thinking";
    strip.setWindows(list);
    list[0]["status"] = "thinking";
    strip.setWindows(list);
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(strip.windows(), before);
    EXPECT_EQ(gpt->model()->exchangeIndex, 1);
    EXPECT_EQ(gpt->counterText(), "2/3");

    // A window whose model left the chat goes; a new model gets a fresh window on its newest page.
    list[0] = record("x-ai/grok", 4);
    strip.setWindows(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.waitingCount() == 0; }, 2000));
    ASSERT_EQ(strip.windows().size(), 2);
    EXPECT_EQ(strip.windowFor("pw_openai/gpt-5"), nullptr);
    EXPECT_EQ(strip.windows().at(1), before.at(1));
    EXPECT_EQ(strip.windows().at(0)->counterText(), "4/4");
}

// A send brings many new windows at once: a shown strip makes them a few per turn of the event
// loop, in row order, each from its record as it is when its turn comes, and all of them end
// up in the row in list order.
TEST(PromptWorkspaceStripTest, NewWindowsOfAShownStripAreMadeAcrossTurnsInRowOrder) {
    struct Budget {
        ~Budget() { PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6)); }
    } restore;
    PromptWorkspaceStrip strip;
    strip.resize(1600, 600);
    strip.show();
    PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::nanoseconds(0));

    QList<WorkspaceWindow> list = records(5);
    strip.setWindows(list);
    EXPECT_TRUE(strip.windows().isEmpty()) << "the turn that hands the list over makes none";
    EXPECT_EQ(strip.waitingCount(), 5);
    strip.buildWaitingWithinTurn();
    ASSERT_EQ(strip.windows().size(), 1) << "a spent budget still makes the first window";
    EXPECT_EQ(strip.windows().front(), strip.windowFor("pw_provider0/model-0"));
    EXPECT_EQ(strip.waitingCount(), 4);

    // The third record changes while its window waits (two turns away); the first one's window
    // follows at once.
    list[2]["name"] = "Renamed";
    list[0]["status"] = "thinking";
    strip.setWindows(list);
    strip.buildWaitingWithinTurn();
    strip.buildWaitingWithinTurn();
    ASSERT_EQ(strip.windows().size(), 3);
    EXPECT_EQ(strip.windows().at(2)->titleText(), "Renamed");
    PromptWindowWidget::flushScheduledRenders();
    EXPECT_EQ(strip.windows().front()->inputs().status, "thinking");

    PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.waitingCount() == 0; }, 2000))
        << "the rest follows by itself";
    QApplication::processEvents();
    const QList<PromptWindowWidget*> shown = strip.windows();
    ASSERT_EQ(shown.size(), 5);
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown.at(i), strip.windowFor(QStringLiteral("pw_provider%1/model-%1").arg(i)));
        EXPECT_TRUE(shown.at(i)->isVisible());
        EXPECT_EQ(shown.at(i)->width(), 520);
        EXPECT_EQ(shown.at(i)->x(), 8 + i * (520 + 12)) << "window " << i << " in its place in the row";
    }

    // A list emptied while windows wait: the waiting ones are never made.
    PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::nanoseconds(0));
    strip.setWindows(records(4).mid(1) + QList<WorkspaceWindow>{record("x-ai/grok", 1), record("z/one", 1)});
    EXPECT_GT(strip.waitingCount(), 0);
    strip.setWindows({});
    EXPECT_EQ(strip.waitingCount(), 0);
    QApplication::processEvents();
    EXPECT_TRUE(strip.windows().isEmpty());
    EXPECT_EQ(strip.windowFor("pw_x-ai/grok"), nullptr);
}

// A chat opened in a new page hands the strip all its windows before the page is shown: those
// are made across turns too, not all in the turn that builds the page.
TEST(PromptWorkspaceStripTest, AStripBuiltWithItsPageMakesItsWindowsAcrossTurns) {
    struct Budget {
        ~Budget() { PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6)); }
    } restore;
    PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::nanoseconds(0));
    PromptWorkspaceStrip strip(records(16));
    EXPECT_TRUE(strip.windows().isEmpty());
    EXPECT_EQ(strip.waitingCount(), 16);
    strip.resize(1280, 600);
    strip.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.waitingCount() == 0; }, 5000));
    ASSERT_EQ(strip.windows().size(), 16);
    EXPECT_EQ(strip.windows().back(), strip.windowFor("pw_provider15/model-15"));
}

// The row keeps the room of the windows still waiting: the scroll range is the final one from
// the first turn on (not growing, and the scroll bar not redrawn, with every window made), and
// no room is left over once all are made, also after a resize while they were waiting.
TEST(PromptWorkspaceStripTest, TheRowKeepsTheRoomOfWaitingWindows) {
    struct Budget {
        ~Budget() { PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6)); }
    } restore;
    const struct Case {
        int windows;
        int resizeTo; // 0: no resize while windows wait
        int width;
    } cases[] = {{5, 0, 520}, {16, 0, 520}, {6, 1300, 420}, {2, 0, 786}};
    for (const Case& c : cases) {
        PromptWorkspaceStrip strip;
        strip.resize(1600, 600);
        strip.show();
        PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::nanoseconds(0));
        strip.setWindows(records(c.windows));
        strip.buildWaitingWithinTurn();
        ASSERT_EQ(strip.windows().size(), 1);
        if (c.resizeTo > 0) {
            strip.resize(c.resizeTo, 600);
        }
        // Layout only: the next turn would make the next window.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const int rowWidth = 16 + c.windows * c.width + (c.windows - 1) * 12;
        const int range = std::max(0, rowWidth - strip.viewport()->width());
        ASSERT_GT(strip.waitingCount(), 0) << c.windows;
        EXPECT_EQ(strip.horizontalScrollBar()->maximum(), range) << c.windows << " windows, one made";

        PromptWorkspaceStrip::setBuildBudgetForTests(std::chrono::milliseconds(6));
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip.waitingCount() == 0; }, 5000));
        QApplication::processEvents();
        EXPECT_EQ(strip.horizontalScrollBar()->maximum(), range) << c.windows << " windows, all made";
        const QList<PromptWindowWidget*> shown = strip.windows();
        ASSERT_EQ(shown.size(), c.windows);
        EXPECT_EQ(shown.back()->width(), c.width);
        EXPECT_EQ(shown.back()->geometry().right() + 1 + 8, rowWidth)
            << c.windows << ": the last window ends the row";
    }
}

// A chat opened from the sidebar comes up in a new page on top of the workspace page, and both
// pages follow the same app state. The page underneath makes no windows and no answer documents
// while the user waits for the page on top: from the push on, while it still shows through the
// cross-fade (covered), and once the router has hidden it. Taken back to it, the user finds every
// window in its place with its newest answer shown.
TEST(PromptWorkspaceStripTest, AStripUnderAnotherPageWaitsUntilShownAgain) {
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "covered, still showing through the fade");
        QWidget screen;
        screen.resize(1600, 700);
        auto* underneath = new QWidget(&screen);
        underneath->resize(1600, 700);
        auto* strip = new PromptWorkspaceStrip({}, underneath);
        strip->resize(1600, 600);
        screen.show();
        QList<WorkspaceWindow> list = records(2);
        strip->setWindows(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->waitingCount() == 0; }, 5000));
        PromptWindowWidget::flushScheduledRenders();
        const QList<PromptWindowWidget*> before = strip->windows();

        auto* top = new QWidget(&screen);
        top->resize(1600, 700);
        top->show();
        underneath->setProperty(kPageCoveredProperty, true);
        if (hidden) {
            underneath->hide();
        }
        const quint64 documentsBefore = AnswerMarkdownView::startedBuilds();
        // The chat changes while the page is underneath: a new answer in a kept window, two new
        // models.
        list[0] = record("provider0/model-0", 3);
        list += {record("x-ai/grok", 2), record("z/one", 1)};
        strip->setWindows(list);
        for (int turn = 0; turn < 5; ++turn) {
            QApplication::processEvents();
            strip->buildWaitingWithinTurn();
        }
        PromptWindowWidget::flushScheduledRenders();
        EXPECT_EQ(strip->windows(), before) << "no window made while underneath";
        EXPECT_EQ(strip->waitingCount(), 2);
        EXPECT_EQ(AnswerMarkdownView::startedBuilds(), documentsBefore)
            << "no document made while underneath";
        EXPECT_TRUE(before.front()->answerView()->isBuilding()) << "its newest text waits for the show";

        // The page on top is taken off (the router hid the page underneath when its fade ended).
        delete top;
        underneath->hide();
        underneath->setProperty(kPageCoveredProperty, false);
        underneath->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->waitingCount() == 0; }, 5000));
        PromptWindowWidget::flushScheduledRenders();
        const QStringList keys{"pw_provider0/model-0", "pw_provider1/model-1", "pw_x-ai/grok", "pw_z/one"};
        const QList<PromptWindowWidget*> shown = strip->windows();
        ASSERT_EQ(shown.size(), keys.size());
        EXPECT_EQ(shown.at(0), before.at(0)) << "the kept window is the same one";
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown.at(i), strip->windowFor(keys.at(i))) << "row order";
            AnswerMarkdownView* answer = shown.at(i)->answerView();
            EXPECT_FALSE(answer->isBuilding()) << keys.at(i).toStdString();
            EXPECT_EQ(answer->shownMarkdown(), answer->markdownText()) << keys.at(i).toStdString();
        }
        EXPECT_TRUE(shown.at(0)->answerView()->shownMarkdown().contains("Answer 3 of provider0/model-0"))
            << "the newest answer: " << shown.at(0)->answerView()->shownMarkdown().toStdString();
    }
}
