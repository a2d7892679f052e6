#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPromise>
#include <QtTest/QTest>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

namespace {

// A press handler that waits until the test releases it (or fails it).
struct HeldHandler {
    int runs = 0;
    std::shared_ptr<QPromise<void>> gate;

    FFAsyncCallback callback() {
        return [this]() -> QCoro::Task<> {
            ++runs;
            gate = std::make_shared<QPromise<void>>();
            gate->start();
            auto keep = gate;
            co_await keep->future();
        };
    }
    void release() {
        gate->finish();
        QTest::qWait(5);
    }
};

TextStyle labelStyle(double size = 16, std::optional<QColor> color = QColor(Qt::black)) {
    TextStyle style;
    style.fontFamily = QStringLiteral("Epilogue");
    style.fontSize = size;
    style.color = color;
    return style;
}

// Runs a press to its end and gives back the error it passed on, if any.
QString pressError(FFPressable& button) {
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
    const int idleWidth = button.width();
    EXPECT_EQ(button.height(), 40);
    EXPECT_TRUE(button.label()->isVisible());
    EXPECT_FALSE(button.spinnerBox()->isVisible());

    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton); // while the first press runs
    EXPECT_EQ(handler.runs, 1);
    EXPECT_TRUE(button.busy());
    EXPECT_FALSE(button.label()->isVisible());
    EXPECT_TRUE(button.spinner()->isVisible());
    EXPECT_EQ(button.spinner()->size(), QSize(23, 23));
    EXPECT_EQ(button.spinner()->color(), QColor(Qt::red));
    const int labelWidth =
        static_cast<int>(std::ceil(*getTextWidth(QStringLiteral("Sign in"), options.textStyle)));
    EXPECT_EQ(button.spinnerBox()->width(), labelWidth);
    QCoreApplication::processEvents();
    EXPECT_EQ(button.width(), idleWidth) << "keeps its width while busy";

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
    FFButtonWidget button(
        QStringLiteral("Go"),
        [&]() -> QCoro::Task<> {
            sawBusy = self->busy();
            throw std::runtime_error("network down");
            co_return;
        },
        options);
    self = &button;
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
        EXPECT_EQ(button.foregroundColor(), QColor(Qt::white)) << c.what << ": no colour means white";
    }
}

TEST(FFButtonWidgetTest, StartAndEndPaddingsFollowTheReadingDirection) {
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
    EXPECT_EQ(button->layout()->contentsMargins(), QMargins(20, 0, 4, 0));
    EXPECT_LT(icon->mapTo(button, QPoint()).x(), button->label()->x());

    window.setLayoutDirection(Qt::RightToLeft); // a live switch to Arabic
    QCoreApplication::processEvents();
    EXPECT_EQ(button->layout()->contentsMargins(), QMargins(4, 0, 20, 0));
    EXPECT_GT(icon->mapTo(button, QPoint()).x(), button->label()->geometry().right())
        << "the icon leads at the right";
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
    EXPECT_EQ(button.label()->fittedFontSize(), 12.0);
    // Qt writes the ellipsis as "..." when the font lacks U+2026.
    const QString shown = button.label()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("...")))
        << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Continue")));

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
    EXPECT_EQ(button.size(), QSize(40, 40));
    EXPECT_EQ(button.iconColor(), QColor(Qt::green));
    EXPECT_FALSE(button.effectiveIcon().color.has_value());
    EXPECT_EQ(button.effectiveIcon().size, 24);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(handler.runs, 1);
    handler.release();
    EXPECT_FALSE(button.busy());
    button.setIcon(FFIcon{FFIconData{0xe5cd}, 18, QColor(Qt::magenta)});
    EXPECT_EQ(button.iconColor(), QColor(Qt::magenta));
    EXPECT_EQ(button.effectiveIcon().size, 18);
}

TEST(FormFieldControllerTest, NotifiesOnlyForADifferentValue) {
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
const QList<QString> kCountries{QStringLiteral("France"), QStringLiteral("United Kingdom"),
                                QStringLiteral("Tunisia"), QStringLiteral("Germany")};
} // namespace

TEST(FlutterFlowDropDownTest, ShowsHintChoosesAndReportsEveryChange) {
    FormFieldController<QString> controller(QStringLiteral("Atlantis"));
    std::vector<std::optional<QString>> changes;
    FlutterFlowDropDown<QString> dropDown(
        &controller, kCountries, [&](std::optional<QString> v) { changes.push_back(v); },
        dropDownLook(false));
    dropDown.show();
    EXPECT_EQ(dropDown.size(), QSize(300, 50));
    EXPECT_TRUE(dropDown.showsHint()) << "a value that is not an option";
    EXPECT_EQ(dropDown.shownText(), QStringLiteral("Country"));

    dropDown.openMenu();
    ASSERT_NE(dropDown.menu(), nullptr);
    EXPECT_EQ(dropDown.menu()->visibleLabels(), QStringList(kCountries));
    EXPECT_EQ(dropDown.menu()->entries().first()->height(), 48);
    EXPECT_GE(dropDown.menu()->geometry().top(), dropDown.mapToGlobal(QPoint(0, dropDown.height())).y())
        << "opens below the button, not over it";
    dropDown.menu()->clickEntry(2);
    EXPECT_EQ(dropDown.menu(), nullptr);
    EXPECT_EQ(controller.value(), std::optional<QString>(QStringLiteral("Tunisia")));
    EXPECT_EQ(dropDown.shownText(), QStringLiteral("Tunisia"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::optional<QString>(QStringLiteral("Tunisia")));

    dropDown.openMenu();
    dropDown.menu()->clickEntry(2); // already chosen
    EXPECT_EQ(changes.size(), 1u);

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
    look.margin = FFDropDownOptions{}.margin; // as a screen that sets none
    look.textStyle.color = QColor(Qt::black);
    look.icon.color = QColor(Qt::black);
    look.fillColor = Qt::white;
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, look);
    dropDown.show();
    // The dark columns of the drawn box: the text and the arrow.
    const auto darkColumns = [&] {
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
    dropDown.setLayoutDirection(Qt::RightToLeft);
    const auto [rtlFirst, rtlLast] = darkColumns();
    EXPECT_GE(rtlFirst, 12) << "the arrow starts off the left edge";
    EXPECT_LE(rtlLast, dropDown.width() - 12) << "the text ends off the right edge";
}

TEST(FlutterFlowDropDownTest, SearchFiltersInAnyCaseAndClosingClearsIt) {
    FormFieldController<QString> controller(std::nullopt);
    FlutterFlowDropDown<QString> dropDown(&controller, kCountries, nullptr, dropDownLook(true));
    dropDown.show();
    dropDown.openMenu();
    FFDropDownMenu* menu = dropDown.menu();
    ASSERT_NE(menu->searchField(), nullptr);
    EXPECT_EQ(menu->searchField()->placeholderText(), QStringLiteral("Search"));
    menu->searchField()->setText(QStringLiteral("UnI"));
    EXPECT_EQ(menu->visibleLabels(),
              (QStringList{QStringLiteral("United Kingdom"), QStringLiteral("Tunisia")}));
    menu->hide(); // closed without a choice
    EXPECT_TRUE(menu->searchField()->text().isEmpty());
    EXPECT_EQ(dropDown.menu(), nullptr);
    EXPECT_FALSE(controller.value().has_value());
    dropDown.openMenu();
    EXPECT_EQ(dropDown.menu()->visibleLabels(), QStringList(kCountries)) << "opens unfiltered";
    dropDown.menu()->hide();
}
