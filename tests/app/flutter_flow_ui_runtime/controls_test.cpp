/*
 * Tests the button, icon button, form field controller and drop-down widgets. HeldHandler keeps an
 * asynchronous press open until the test releases it, so the busy guard and spinner can be checked
 * mid-press, and pressError runs a press to its end and returns the message it threw. Each
 * drop-down that opens its menu sits in a DropDownWindow, because the menu is drawn on an FFLayer
 * inside the window; menuBox reads where that layer put it. The drop-downs are driven by mouse,
 * keyboard, code and accessibility interfaces, and the tests check the controller value, the
 * change callback and what assistive technology reads.
 */
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPromise>
#include <QtTest/QTest>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace {

// A press handler that waits until the test releases it (or fails it).
struct HeldHandler {
    // runs counts how many presses started the handler; gate is the promise of the latest run and
    // is replaced on each start.
    int runs = 0;
    std::shared_ptr<QPromise<void>> gate;

    // The coroutine captures this, so the HeldHandler must outlive every press that uses it; each
    // run starts a fresh promise and suspends on its future.
    FFAsyncCallback callback() {
        return [this]() -> QCoro::Task<> {
            ++runs;
            gate = std::make_shared<QPromise<void>>();
            gate->start();
            // keep holds its own reference, so the awaited promise stays alive even when a later
            // run replaces gate.
            auto keep = gate;
            co_await keep->future();
        };
    }
    // Needs a run in progress, since gate is null before the first one; finishing the promise
    // resumes the suspended handler, and the short wait spins the event loop so the button sees
    // the press end.
    void release() {
        gate->finish();
        QTest::qWait(5);
    }
};

// Passing std::nullopt as color leaves the style without a colour, which lets a test check the
// button's default foreground.
TextStyle labelStyle(double size = 16, std::optional<QColor> color = QColor(Qt::black)) {
    TextStyle style;
    style.fontFamily = QStringLiteral("Epilogue");
    style.fontSize = size;
    style.color = color;
    return style;
}

// Runs a press to its end and gives back the error it passed on, if any.
QString pressError(FFPressable& button) {
    // waitFor spins an event loop until the task ends; any std::exception rethrown by press
    // becomes the returned message, and a press that ends normally gives an empty string.
    return QCoro::waitFor([](FFPressable& b) -> QCoro::Task<QString> {
        try {
            co_await b.press();
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        co_return QString();
    }(button));
}

} // namespace

TEST(FFButtonWidgetTest, IgnoresPressesWhileBusyAndShowsASpinnerOfTheLabelWidth) {
    HeldHandler handler;
    FFButtonOptions options;
    options.textStyle = labelStyle(16, QColor(Qt::red));
    options.padding = EdgeInsets::symmetric(10, 0);
    options.color = Qt::blue;
    FFButtonWidget button(QStringLiteral("Sign in"), handler.callback(), options);
    button.show();
    QCoreApplication::processEvents();
    // Measured after the first layout so the busy state can be compared against it.
    const int idleWidth = button.width();
    EXPECT_EQ(button.height(), 40);
    EXPECT_TRUE(button.label()->isVisible());
    EXPECT_FALSE(button.spinnerBox()->isVisible());

    QTest::mouseClick(&button, Qt::LeftButton);
    // The second click lands while the first handler is suspended on its gate, so the busy guard
    // drops it and runs stays 1.
    QTest::mouseClick(&button, Qt::LeftButton); // while the first press runs
    EXPECT_EQ(handler.runs, 1);
    EXPECT_TRUE(button.busy());
    EXPECT_FALSE(button.label()->isVisible());
    EXPECT_TRUE(button.spinner()->isVisible());
    // The spinner is 23 px square and takes the label's text colour.
    EXPECT_EQ(button.spinner()->size(), QSize(23, 23));
    EXPECT_EQ(button.spinner()->color(), QColor(Qt::red));
    // The spinner box is as wide as the label text, rounded up, so swapping the label for the
    // spinner leaves the button's width unchanged.
    const int labelWidth =
        static_cast<int>(std::ceil(*getTextWidth(QStringLiteral("Sign in"), options.textStyle)));
    EXPECT_EQ(button.spinnerBox()->width(), labelWidth);
    QCoreApplication::processEvents();
    EXPECT_EQ(button.width(), idleWidth) << "keeps its width while busy";

    // Releasing ends the first press, which brings the label back and clears busy.
    handler.release();
    EXPECT_FALSE(button.busy());
    EXPECT_TRUE(button.label()->isVisible());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handler.runs, 2) << "a press after the handler finished runs it again";
    handler.release();
}

TEST(FFButtonWidgetTest, FailingHandlerLeavesTheButtonIdleAndPassesTheErrorOn) {
    FFButtonOptions options;
    options.textStyle = labelStyle();
    bool sawBusy = false;
    FFButtonWidget* self = nullptr;
    // The handler throws before it ever suspends; sawBusy records that busy is already set while
    // the handler body runs.
    FFButtonWidget button(
        QStringLiteral("Go"),
        [&]() -> QCoro::Task<> {
            sawBusy = self->busy();
            throw std::runtime_error("network down");
            co_return;
        },
        options);
    // Set after construction, which is early enough because the handler runs only when pressed.
    self = &button;
    // The error reaches the caller of press, and busy is cleared all the same.
    EXPECT_EQ(pressError(button), QStringLiteral("network down"));
    EXPECT_TRUE(sawBusy);
    EXPECT_FALSE(button.busy());
}

TEST(FFButtonWidgetTest, ReadsAsCheckedOnlyAsItsScreenSaysAndAPressDoesNotFlipIt) {
    FFButtonOptions options;
    options.textStyle = labelStyle();
    int presses = 0;
    FFButtonWidget button(
        QStringLiteral("English"),
        [&]() -> QCoro::Task<> {
            ++presses;
            co_return;
        },
        options);
    button.resize(120, 40);
    button.show();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(iface, nullptr);
    // nullopt means the button is not a checkable control at all; true or false makes it checkable
    // with that checked state; the last step shows nullopt takes both away again.
    const struct {
        std::optional<bool> set;
        bool checkable;
        bool checked;
    } steps[] = {
        {std::nullopt, false, false}, {false, true, false}, {true, true, true}, {std::nullopt, false, false}};
    for (const auto& step : steps) {
        button.setCheckedState(step.set);
        EXPECT_EQ(iface->state().checkable, step.checkable);
        EXPECT_EQ(iface->state().checked, step.checked);
        const int before = presses;
        // The press goes through the accessibility action and the test waits until the handler has
        // run, so the state is read after the press has been handled.
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(QTest::qWaitFor([&] { return presses == before + 1; }, 1000));
        EXPECT_EQ(iface->state().checked, step.checked) << "a press leaves the state to the screen";
    }
}

TEST(FFButtonWidgetTest, FormsFollowIconAndLabel) {
    const FFIcon arrow{FFIconData{0xe5c4}, 20, std::nullopt};
    struct Case {
        const char* what;
        double fontSize;
        bool withIcon;
        FFButtonWidget::Form form;
        bool hasLabel;
    };
    // A font size of 0 drops the label: with an icon the button becomes IconOnly, without one it
    // stays Raised with no label at all.
    const Case cases[] = {
        {"label only", 14, false, FFButtonWidget::Form::Raised, true},
        {"icon and label", 14, true, FFButtonWidget::Form::IconAndLabel, true},
        {"font size 0 with icon", 0, true, FFButtonWidget::Form::IconOnly, false},
        {"font size 0 without icon", 0, false, FFButtonWidget::Form::Raised, false},
    };
    for (const Case& c : cases) {
        FFButtonOptions options;
        options.textStyle = labelStyle(c.fontSize, std::nullopt);
        options.width = 120;
        options.height = 44;
        FFButtonWidget button(QStringLiteral("Back"), nullptr, options,
                              c.withIcon ? new FFIconWidget(arrow) : nullptr);
        EXPECT_EQ(button.form(), c.form) << c.what;
        EXPECT_EQ(button.labelText().has_value(), c.hasLabel) << c.what;
        EXPECT_EQ(button.label() != nullptr, c.hasLabel) << c.what;
        EXPECT_EQ(button.size(), QSize(120, 44)) << c.what;
        // With no colour in the text style the foreground falls back to white.
        EXPECT_EQ(button.foregroundColor(), QColor(Qt::white)) << c.what << ": no colour means white";
    }
}

TEST(FFButtonWidgetTest, StartAndEndPaddingsFollowTheReadingDirection) {
    // fromSTEB takes start, top, end and bottom; left to right puts start on the left, right to
    // left swaps the sides, so (1, 2, 3, 4) becomes (3, 2, 1, 4).
    EXPECT_EQ(EdgeInsets::fromSTEB(1, 2, 3, 4).toMargins(Qt::LeftToRight), QMargins(1, 2, 3, 4));
    EXPECT_EQ(EdgeInsets::fromSTEB(1, 2, 3, 4).toMargins(Qt::RightToLeft), QMargins(3, 2, 1, 4));

    FFButtonOptions options;
    options.textStyle = labelStyle();
    options.padding = EdgeInsets::fromSTEB(20, 0, 4, 0);
    options.iconPadding = EdgeInsets::fromSTEB(0, 0, 8, 0); // the gap between icon and label
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* icon = new FFIconWidget(FFIcon{FFIconData{0xe145}, 20, std::nullopt});
    auto* button = new FFButtonWidget(QStringLiteral("Add"), nullptr, options, icon);
    row->addWidget(button);
    window.show();
    QCoreApplication::processEvents();
    // In left-to-right the 20 px start padding is on the left and the icon precedes the label.
    EXPECT_EQ(button->layout()->contentsMargins(), QMargins(20, 0, 4, 0));
    EXPECT_LT(icon->mapTo(button, QPoint()).x(), button->label()->x());

    // The direction is set on the window and reaches the button through inheritance, so the
    // margins swap to 4 left and 20 right.
    window.setLayoutDirection(Qt::RightToLeft); // a live switch to Arabic
    QCoreApplication::processEvents();
    EXPECT_EQ(button->layout()->contentsMargins(), QMargins(4, 0, 20, 0));
    EXPECT_GT(icon->mapTo(button, QPoint()).x(), button->label()->geometry().right())
        << "the icon leads at the right";
    // QRect::right() is the last pixel column (left + width - 1), so one is taken off to count
    // only the empty columns between label and icon.
    const int gap = icon->mapTo(button, QPoint()).x() - button->label()->geometry().right() - 1;
    EXPECT_GE(gap, 8) << "the icon's end padding lies between icon and label";
}

TEST(FFButtonWidgetTest, LongLabelShrinksToTwelveThenEndsWithAnEllipsis) {
    FFButtonOptions options;
    options.textStyle = labelStyle(18);
    options.width = 90;
    FFButtonWidget button(QStringLiteral("Continue with a rather long label"), nullptr, options);
    button.show();
    QCoreApplication::processEvents();
    // At width 90 the 18 px label shrinks to 12 and no further; what still does not fit is cut
    // with an ellipsis.
    EXPECT_EQ(button.label()->fittedFontSize(), 12.0);
    // Qt writes the ellipsis as "..." when the font lacks U+2026.
    const QString shown = button.label()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("...")))
        << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Continue")));

    // The same options at width 400: a short label fits at its full 18 and is shown whole.
    FFButtonOptions roomy = options;
    roomy.width = 400;
    FFButtonWidget wide(QStringLiteral("OK"), nullptr, roomy);
    wide.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(wide.label()->fittedFontSize(), 18.0);
    EXPECT_EQ(wide.label()->shownText(), QStringLiteral("OK"));
}

TEST(FlutterFlowIconButtonTest, FortyPixelsSquareWithThePressGuardAndIconRefresh) {
    HeldHandler handler;
    FlutterFlowIconButton button(Qt::gray, FFIcon{FFIconData{0xe5cd}, 24, QColor(Qt::green)},
                                 handler.callback(), 8);
    button.show();
    // The icon button is 40 px square whatever the size of its icon.
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_EQ(button.iconColor(), QColor(Qt::green));
    // The icon's colour is moved into iconColor, so the icon it draws carries none but keeps its
    // size.
    EXPECT_FALSE(button.effectiveIcon().color.has_value());
    EXPECT_EQ(button.effectiveIcon().size, 24);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handler.runs, 1);
    handler.release();
    EXPECT_FALSE(button.busy());
    // setIcon updates both the colour and the size.
    button.setIcon(FFIcon{FFIconData{0xe5cd}, 18, QColor(Qt::magenta)});
    EXPECT_EQ(button.iconColor(), QColor(Qt::magenta));
    EXPECT_EQ(button.effectiveIcon().size, 18);
}

TEST(FormFieldControllerTest, NotifiesOnlyForADifferentValue) {
    // Traced: "a" changes the value (1 call), "a" again does not, nullopt does (2 calls); after
    // the listener is removed "b" calls nothing.
    FormFieldController<QString> controller(std::nullopt);
    int calls = 0;
    const auto listener = controller.addListener([&] { ++calls; });
    controller.setValue(QStringLiteral("a"));
    controller.setValue(QStringLiteral("a"));
    controller.setValue(std::nullopt);
    EXPECT_EQ(calls, 2);
    controller.removeListener(listener);
    controller.setValue(QStringLiteral("b"));
    EXPECT_EQ(calls, 2);
}

namespace {
// The shared look: a 300 by 50 drop-down with the "Country" hint, a "Search" placeholder and 16 px
// side margins; searchable decides whether the menu has a search field.
FFDropDownOptions dropDownLook(bool searchable) {
    FFDropDownOptions look;
    look.hintText = QStringLiteral("Country");
    look.searchHintText = QStringLiteral("Search");
    look.icon = FFIcon{FFIconData{0xe5c5}, 24, std::nullopt};
    look.width = 300;
    look.height = 50;
    look.textStyle = labelStyle(14);
    look.margin = EdgeInsets::fromSTEB(16, 4, 16, 4);
    look.isSearchable = searchable;
    return look;
}
// Order matters to the index-based tests: 0 France, 1 United Kingdom, 2 Tunisia, 3 Germany; "uni"
// matches the second and third in any case.
const QList<QString> kCountries{QStringLiteral("France"), QStringLiteral("United Kingdom"),
                                QStringLiteral("Tunisia"), QStringLiteral("Germany")};

// The menu opens inside the window, so a drop-down under test sits in one.
struct DropDownWindow {
    // Activating the window and waiting for it lets focus and key events reach the drop-down; the
    // wait's result is not checked.
    explicit DropDownWindow(QSize size = {600, 700}) {
        window.resize(size);
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
};

// Where the open menu is drawn, in the window's coordinates.
QRect menuBox(FFDropDownView& dropDown) {
    // The layer re-places itself in response to events, so they are processed before reading its
    // frame.
    QCoreApplication::processEvents(); // the layer places itself again after a search
    FFLayer* layer = FFLayer::of(dropDown.menu());
    // A drop-down without an open menu has no layer and gives an empty rectangle.
    return layer ? layer->frame()->geometry() : QRect();
}

QAccessibleInterface* accessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}
} // namespace

TEST(FlutterFlowDropDownTest, ShowsHintChoosesAndReportsEveryChange) {
    DropDownWindow host;
    // "Atlantis" is not an option, so the hint shows instead of the value.
    FormFieldController<QString> controller(QStringLiteral("Atlantis"));
    std::vector<std::optional<QString>> changes;
    FlutterFlowDropDown<QString> dropDown(
        &controller, kCountries, [&](std::optional<QString> v) { changes.push_back(v); }, dropDownLook(false),
        &host.window);
    dropDown.show();
    EXPECT_EQ(dropDown.size(), QSize(300, 50));
    EXPECT_TRUE(dropDown.showsHint()) << "a value that is not an option";
    EXPECT_EQ(dropDown.shownText(), QStringLiteral("Country"));

    dropDown.openMenu();
    ASSERT_NE(dropDown.menu(), nullptr);
    EXPECT_EQ(dropDown.menu()->visibleLabels(), QStringList(kCountries));
    EXPECT_EQ(dropDown.menu()->entryRect(0).height(), 48);
    // bottom() + 1 is the first row below the drop-down, so the menu must start there or lower.
    EXPECT_GE(menuBox(dropDown).top(), dropDown.geometry().bottom() + 1)
        << "opens below the button, not over it";
    // clickEntry takes a position in the full option list; 2 is Tunisia, and choosing closes the
    // menu.
    dropDown.menu()->clickEntry(2);
    EXPECT_EQ(dropDown.menu(), nullptr);
    EXPECT_EQ(controller.value(), std::optional<QString>(QStringLiteral("Tunisia")));
    EXPECT_EQ(dropDown.shownText(), QStringLiteral("Tunisia"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::optional<QString>(QStringLiteral("Tunisia")));

    dropDown.openMenu();
    // Choosing the current value again fires no change, as the controller notifies only on a
    // different value.
    dropDown.menu()->clickEntry(2); // already chosen
    EXPECT_EQ(changes.size(), 1u);

    // Changes made in code reach the callback too, and clearing the value brings the hint back.
    controller.setValue(QStringLiteral("France")); // from code
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], std::optional<QString>(QStringLiteral("France")));
    controller.setValue(std::nullopt);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_FALSE(changes[2].has_value());
    EXPECT_TRUE(dropDown.showsHint());
}

TEST(FlutterFlowDropDownTest, ALookWithoutAMarginKeepsTheTextOffTheEdgeInBothDirections) {
    FormFieldController<QString> controller(QStringLiteral("United Kingdom"));
    FFDropDownOptions look = dropDownLook(false);
    // A default-constructed options' margin, as a screen that sets none would pass.
    look.margin = FFDropDownOptions{}.margin; // as a screen that sets none
    look.textStyle.color = QColor(Qt::black);
    look.icon.color = QColor(Qt::black);
    look.fillColor = Qt::white;
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, look);
    dropDown.show();
    // The dark columns of the drawn box: the text and the arrow.
    const auto darkColumns = [&] {
        // Scaled to the widget's size so a grab at a higher device pixel ratio is measured in
        // widget pixels.
        const QImage image = dropDown.grab().toImage().scaled(dropDown.size());
        std::pair<int, int> span{image.width(), -1};
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 128) {
                    span = {std::min(span.first, x), std::max(span.second, x)};
                    break;
                }
            }
        }
        return span;
    };
    const auto [ltrFirst, ltrLast] = darkColumns();
    EXPECT_GE(ltrFirst, 12) << "the text starts off the left edge";
    EXPECT_LE(ltrLast, dropDown.width() - 12) << "the arrow ends off the right edge";
    // In right to left the text and arrow swap sides, so the same 12 px bounds must hold from the
    // other direction.
    dropDown.setLayoutDirection(Qt::RightToLeft);
    const auto [rtlFirst, rtlLast] = darkColumns();
    EXPECT_GE(rtlFirst, 12) << "the arrow starts off the left edge";
    EXPECT_LE(rtlLast, dropDown.width() - 12) << "the text ends off the right edge";
}

TEST(FlutterFlowDropDownTest, SearchFiltersInAnyCaseAndClosingClearsIt) {
    DropDownWindow host;
    FormFieldController<QString> controller(std::nullopt);
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(true), &host.window);
    dropDown.show();
    dropDown.openMenu();
    FFDropDownMenu* menu = dropDown.menu();
    ASSERT_NE(menu->searchField(), nullptr);
    EXPECT_EQ(menu->searchField()->placeholderText(), QStringLiteral("Search"));
    // Mixed case still matches: United Kingdom and Tunisia both contain "uni".
    menu->searchField()->setText(QStringLiteral("UnI"));
    EXPECT_EQ(menu->visibleLabels(),
              (QStringList{QStringLiteral("United Kingdom"), QStringLiteral("Tunisia")}));
    // Hiding the menu without choosing clears the search, releases the menu and leaves the value
    // as it was.
    menu->hide(); // closed without a choice
    EXPECT_TRUE(menu->searchField()->text().isEmpty());
    EXPECT_EQ(dropDown.menu(), nullptr);
    EXPECT_FALSE(controller.value().has_value());
    dropDown.openMenu();
    EXPECT_EQ(dropDown.menu()->visibleLabels(), QStringList(kCountries)) << "opens unfiltered";
    dropDown.menu()->hide();
}

// The drop-down worked from the keyboard alone, as a person without a mouse does: keys go to
// whatever has the focus, from the closed drop-down on.
TEST(FlutterFlowDropDownTest, TheKeyboardAloneSearchesMovesChoosesAndCloses) {
    using Step = std::variant<QString, Qt::Key>;
    // A step is either text typed into the focused widget or one key; before and after are the
    // controller's value around the steps.
    struct Case {
        const char* name;
        bool searchable;
        std::optional<QString> before;
        std::vector<Step> steps;
        std::optional<QString> after;
    };
    const QString france = QStringLiteral("France");
    const QString uk = QStringLiteral("United Kingdom");
    const QString tunisia = QStringLiteral("Tunisia");
    // Traced for "Down opens, then walks the whole list": the first Down opens the menu, the
    // second enters the list at France, the third moves to United Kingdom and Return chooses it.
    const std::vector<Case> cases{
        {"typed text searches; Return takes the first shown",
         true,
         {},
         {QStringLiteral("uni"), Qt::Key_Return},
         uk},
        {"Down enters the list at the first shown",
         true,
         {},
         {QStringLiteral("UNI"), Qt::Key_Down, Qt::Key_Return},
         uk},
        {"arrows move through what the search left",
         true,
         {},
         {QStringLiteral("uni"), Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         tunisia},
        {"Down opens, then walks the whole list",
         true,
         {},
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         uk},
        {"typing in the list searches again",
         true,
         {},
         {Qt::Key_Down, Qt::Key_Down, QStringLiteral("tun"), Qt::Key_Return},
         tunisia},
        {"Up from the list's top goes back to the search",
         true,
         {},
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, QStringLiteral("ger"), Qt::Key_Return},
         QStringLiteral("Germany")},
        {"the list opens on the chosen entry",
         true,
         tunisia,
         {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         QStringLiteral("Germany")},
        {"Esc closes without a choice", true, france, {QStringLiteral("ger"), Qt::Key_Escape}, france},
        {"Esc in the list closes without a choice",
         true,
         {},
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Escape},
         std::nullopt},
        {"a search that leaves nothing chooses nothing",
         true,
         {},
         {QStringLiteral("zzz"), Qt::Key_Return, Qt::Key_Escape},
         std::nullopt},
        {"without search: Space opens, arrows and Return",
         false,
         {},
         {Qt::Key_Space, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return},
         uk},
        {"without search: typing jumps to the entry",
         false,
         {},
         {QStringLiteral("t"), Qt::Key_Return},
         tunisia},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own window, controller and drop-down, so no state carries over
        // between cases.
        DropDownWindow host;
        FormFieldController<QString> controller(c.before);
        FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(c.searchable),
                                              &host.window);
        dropDown.setAccessibleName(QStringLiteral("Country"));
        dropDown.move(20, 20);
        dropDown.show();
        dropDown.setFocus(Qt::TabFocusReason);
        // Focus is waited for, since every step sends its keys to whatever holds the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dropDown.hasFocus(); }));
        for (const Step& step : c.steps) {
            // Re-read on every step because opening the menu moves focus into the search field or
            // the list.
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            if (const auto* text = std::get_if<QString>(&step)) {
                QTest::keyClicks(focused, *text);
            } else {
                QTest::keyClick(focused, std::get<Qt::Key>(step));
            }
        }
        EXPECT_EQ(dropDown.menu(), nullptr) << "the menu closed";
        EXPECT_EQ(controller.value(), c.after);
        EXPECT_TRUE(dropDown.hasFocus()) << "the focus is back on the drop-down";
        QAccessibleInterface* combo = accessibleOf(&dropDown);
        EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Country"))
            << "the field's label stays its name";
        // The accessible value is the chosen label, or empty when nothing is chosen.
        EXPECT_EQ(combo->text(QAccessible::Value), c.after.value_or(QString()));
    }
}

// What assistive technology finds: a combo box named by its label with the choice as its
// value, and while open a named list inside the window whose items are the entries shown.
TEST(FlutterFlowDropDownTest, ItsMenuIsANamedListOfItemsInTheWindowsTree) {
    DropDownWindow host;
    FormFieldController<QString> controller(std::nullopt);
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(true), &host.window);
    dropDown.setAccessibleName(QStringLiteral("Country"));
    dropDown.show();
    QAccessibleInterface* combo = accessibleOf(&dropDown);
    EXPECT_EQ(combo->role(), QAccessible::ComboBox);
    EXPECT_TRUE(combo->text(QAccessible::Value).isEmpty()) << "the hint is no value";
    // A closed drop-down reads as collapsed and the hint is not exposed as a value.
    EXPECT_TRUE(combo->state().collapsed);

    ASSERT_TRUE(combo->actionInterface());
    // showMenuAction opens the menu, which then reads as expanded.
    combo->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    ASSERT_NE(dropDown.menu(), nullptr);
    EXPECT_TRUE(combo->state().expanded);
    // The list is reached from the window's own accessible object down.
    const auto findList = [](QAccessibleInterface* node, const auto& self) -> QAccessibleInterface* {
        if (node->role() == QAccessible::List && node->state().invisible == false) {
            return node;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = self(node->child(i), self)) {
                return found;
            }
        }
        return nullptr;
    };
    QAccessibleInterface* list = findList(accessibleOf(&host.window), findList);
    ASSERT_NE(list, nullptr) << "no list under the window";
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Country"));
    const auto items = [&] {
        // The offscreen platform has no accessibility bridge, so nothing tells the list's
        // accessible object that its rows changed: it is read afresh, as a screen reader that
        // was told of the change reads it.
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(list));
        list = findList(accessibleOf(&host.window), findList);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            // Only ListItem children are counted, so other children of the list are left out.
            if (list->child(i)->role() == QAccessible::ListItem) {
                names << list->child(i)->text(QAccessible::Name);
            }
        }
        return names;
    };
    EXPECT_EQ(items(), QStringList(kCountries));
    dropDown.menu()->searchField()->setText(QStringLiteral("uni"));
    EXPECT_EQ(items(), (QStringList{QStringLiteral("United Kingdom"), QStringLiteral("Tunisia")}));

    // clickEntry counts in the full option list, so 1 is United Kingdom even while the search
    // shows two entries.
    dropDown.menu()->clickEntry(1);
    EXPECT_EQ(combo->text(QAccessible::Value), QStringLiteral("United Kingdom"));
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Country"));
    EXPECT_TRUE(combo->state().collapsed);
}

// What a screen reader on AT-SPI reads of a chooser: its name is what the screen named it, never
// its hint; the chosen label is its text (the text interface) and its position its value (the
// value interface, which also chooses), however it was chosen: by the menu, by code, or through
// the value interface.
TEST(FlutterFlowDropDownTest, ItsChoiceIsItsTextAndValueAndItsHintNeverItsName) {
    DropDownWindow host;
    FormFieldController<QString> controller(std::nullopt);
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(true), &host.window);
    dropDown.show();
    QAccessibleInterface* combo = accessibleOf(&dropDown);
    // With no accessible name the hint is exposed as the description, never as the name.
    EXPECT_TRUE(combo->text(QAccessible::Name).isEmpty()) << "a hint is no name";
    EXPECT_EQ(combo->text(QAccessible::Description), QStringLiteral("Country"));
    dropDown.setAccessibleName(QStringLiteral("Country of residence"));
    EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Country of residence"));

    QAccessibleTextInterface* text = combo->textInterface();
    QAccessibleValueInterface* value = combo->valueInterface();
    ASSERT_NE(text, nullptr) << "no text interface";
    ASSERT_NE(value, nullptr) << "no value interface";
    EXPECT_EQ(text->characterCount(), 0) << "the hint shows, nothing is chosen";
    // The value counts positions from 1, with 0 for nothing chosen and the option count, 4, as
    // maximum.
    EXPECT_EQ(value->currentValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), kCountries.size());

    struct Choice {
        const char* how;
        std::function<void()> choose;
        QString label;
        int position;
    };
    // Tunisia is third in the list, France first, and setting value 2 chooses United Kingdom.
    const Choice choices[] = {
        {"the menu",
         [&] {
             dropDown.openMenu();
             dropDown.menu()->clickEntry(2);
         },
         QStringLiteral("Tunisia"), 3},
        {"code", [&] { controller.setValue(QStringLiteral("France")); }, QStringLiteral("France"), 1},
        {"the value interface", [&] { value->setCurrentValue(2); }, QStringLiteral("United Kingdom"), 2},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.how);
        choice.choose();
        // An end offset of -1 reads the text to its end.
        EXPECT_EQ(text->text(0, -1), choice.label);
        EXPECT_EQ(text->characterCount(), choice.label.size());
        EXPECT_EQ(combo->text(QAccessible::Value), choice.label);
        EXPECT_EQ(value->currentValue().toInt(), choice.position);
        EXPECT_EQ(combo->text(QAccessible::Name), QStringLiteral("Country of residence"));
    }
}

// The menu is as tall as its entries, stays inside the window and never covers the drop-down:
// below it when it fits, above when only that side has room, cut to the larger side otherwise.
TEST(FlutterFlowDropDownTest, ItsMenuFitsItsEntriesAndTheWindow) {
    // 50 for the search area plus 4 entries of 48 gives 242.
    const int full = 50 + 4 * 48; // the search area and four entries
    struct Case {
        const char* name;
        QSize window;
        int top; // of the drop-down
        bool below;
        int height;
    };
    // Traced: at top 600 of 700 only 50 px lie below, so the full 242 goes above; in a 300 window
    // at top 150, 150 lie above and 100 below, so the menu is cut to 150 above; at top 40, 40 lie
    // above and 210 below, so it is cut to 210 below.
    const std::vector<Case> cases{
        {"room below", {400, 700}, 20, true, full},
        {"no room below: above", {400, 700}, 600, false, full},
        {"little room either side, more above", {400, 300}, 150, false, 150},
        {"little room either side, more below", {400, 300}, 40, true, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropDownWindow host(c.window);
        FormFieldController<QString> controller(std::nullopt);
        FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(true),
                                              &host.window);
        dropDown.move(30, c.top);
        dropDown.show();
        dropDown.openMenu();
        const QRect box = menuBox(dropDown);
        EXPECT_TRUE(host.window.rect().contains(box)) << "inside the window";
        EXPECT_FALSE(box.intersects(dropDown.geometry())) << "not over the drop-down";
        EXPECT_EQ(box.top() > dropDown.geometry().top(), c.below);
        EXPECT_EQ(box.height(), c.height);
        EXPECT_EQ(box.width(), dropDown.width());
        dropDown.menu()->searchField()->setText(QStringLiteral("tun"));
        // "tun" leaves only Tunisia, so the menu shrinks to 50 + 48 = 98, below every case's
        // height.
        EXPECT_EQ(menuBox(dropDown).height(), std::min(c.height, 50 + 48))
            << "shrinks to what the search leaves";
        // Closes the menu before this case's window and drop-down are destroyed.
        dropDown.menu()->hide();
    }
}
