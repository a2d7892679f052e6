// Language and theme switched while pages are shown: texts, direction and colours follow at once,
// and what the user typed stays.
#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

using namespace solvane;

namespace {

// Returns an action whose coroutine ends as soon as it starts, so the sample page's button never
// stays busy.
FFAsyncCallback noOp() {
    return []() -> QCoro::Task<> { co_return; };
}

// A page as the screens build it: texts in a retranslate step, a look in a retheme step, the
// background painted from the theme.
class SamplePage : public QWidget {
public:
    // The widgets exist before the two steps are registered because a step runs once at
    // registration (see StepsLiveAsLongAsTheirWidget), so both lambdas need title and button
    // already set.
    SamplePage() {
        auto* layout = new QHBoxLayout(this);
        title = new QLabel(this);
        field = new QLineEdit(this);
        button = new FFButtonWidget(QString(), noOp(), FFButtonOptions{});
        layout->addWidget(title);
        layout->addWidget(field);
        layout->addWidget(button);
        // The page is the owner, so this step re-reads both texts from FFLocalizations::of() on
        // every applyLanguage until the page is gone.
        onLanguageChange(this, [this] {
            title->setText(FFLocalizations::of().getText(QStringLiteral("2kcp8gac")));
            button->setText(FFLocalizations::of().getText(QStringLiteral("13qypld3")));
        });
        // Builds a whole new FFButtonOptions from the current theme on each switch and hands it to
        // the button, so no colour from the previous theme can remain in the look.
        onThemeChange(this, [this] {
            const auto theme = FlutterFlowTheme::of();
            FFButtonOptions look;
            look.textStyle = theme->bodyMedium();
            look.color = theme->secondaryBackground();
            look.padding = EdgeInsets::symmetric(12, 0);
            look.width = 160;
            button->setOptions(look);
        });
    }

    // These stay public so the tests can read texts, positions and colours; the page owns all
    // three through the layout's parenting.
    QLabel* title;
    QLineEdit* field;
    FFButtonWidget* button;

protected:
    // The theme is read at paint time and not stored, so the first repaint after a brightness
    // switch fills with the new primaryBackground.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), FlutterFlowTheme::of()->primaryBackground());
    }
};

// SetUp and TearDown both restore English and light because applyLanguage and applyBrightness
// change settings for the whole application, which would otherwise carry into the next test.
class LiveSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        applyLanguage(createLocale(QStringLiteral("en")));
        applyBrightness(Brightness::light);
    }
    void TearDown() override {
        applyLanguage(createLocale(QStringLiteral("en")));
        applyBrightness(Brightness::light);
    }

    // grab() renders the widget into a pixmap, so this checks the colour that was actually painted
    // and not a stored option.
    static QColor pixelAt(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }
};

} // namespace

TEST_F(LiveSettingsTest, LanguageSwitchRetranslatesAndMirrorsAShownPageKeepingTypedText) {
    SamplePage page;
    page.resize(640, 80);
    page.show();
    // Text is typed before any switch so each case can check that the rebuild steps keep both the
    // line edit and its contents.
    QTest::keyClicks(page.field, QStringLiteral("draft prompt"));
    QCoreApplication::processEvents();
    ASSERT_EQ(page.title->text(), QStringLiteral("New Session"));
    ASSERT_LT(page.title->x(), page.field->x());

    struct Case {
        const char* language;
        QString title;
        QString button;
        Qt::LayoutDirection direction;
    };
    // Arabic comes first and English second, so the loop also checks that switching back restores
    // left-to-right order.
    const Case cases[] = {
        {"ar", QStringLiteral("جلسة جديدة"), QStringLiteral("المشاريع"), Qt::RightToLeft},
        {"en", QStringLiteral("New Session"), QStringLiteral("Projects"), Qt::LeftToRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        applyLanguage(createLocale(QString::fromLatin1(c.language)));
        // processEvents lets the layout run again for the new direction before the x positions are
        // compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.title->text(), c.title);
        EXPECT_EQ(page.button->label()->text(), c.button);
        EXPECT_EQ(page.layoutDirection(), c.direction);
        EXPECT_EQ(page.button->layoutDirection(), c.direction);
        // The row mirrors: the title leads, on the right in Arabic.
        if (c.direction == Qt::RightToLeft) {
            // In Arabic, title x > field x > button x: the whole three-widget row is reversed, not
            // only the title.
            EXPECT_GT(page.title->x(), page.field->x());
            EXPECT_LT(page.button->x(), page.field->x());
        } else {
            EXPECT_LT(page.title->x(), page.field->x());
            EXPECT_GT(page.button->x(), page.field->x());
        }
        EXPECT_EQ(page.field->text(), QStringLiteral("draft prompt"));
    }
}

TEST_F(LiveSettingsTest, ThemeSwitchRecoloursShownPagesAndControls) {
    SamplePage page;
    page.resize(640, 80);
    page.show();
    // Text is typed before any switch so the last check of each case can prove the theme switch
    // keeps it.
    QTest::keyClicks(page.field, QStringLiteral("kept"));
    QCoreApplication::processEvents();

    struct Case {
        Brightness brightness;
        QColor background;
        QColor buttonFill;
        QColor text;
    };
    // SetUp leaves light, so going dark and then back to light tests both directions of the
    // switch.
    const Case cases[] = {
        {Brightness::dark, QColor(0x23, 0x27, 0x32), QColor(0x46, 0x48, 0x4E), QColor(0xED, 0xED, 0xED)},
        {Brightness::light, QColor(0xBB, 0xC0, 0xC7), QColor(0xDB, 0xDB, 0xE5), QColor(0x22, 0x22, 0x22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness == Brightness::dark ? "dark" : "light");
        applyBrightness(c.brightness);
        QCoreApplication::processEvents();
        EXPECT_EQ(FlutterFlowTheme::ambientBrightness(), c.brightness);
        EXPECT_EQ(pixelAt(page, QPoint(1, 1)), c.background);
        EXPECT_EQ(page.button->options().color, c.buttonFill);
        // x = 3 at half height lies inside the button's fill, so this checks the painted button as
        // well as its stored options.
        EXPECT_EQ(pixelAt(*page.button, QPoint(3, page.button->height() / 2)), c.buttonFill);
        EXPECT_EQ(page.button->label()->color(), c.text);
        // Plain Qt widgets follow through the application palette.
        EXPECT_EQ(page.title->palette().color(QPalette::WindowText), c.text);
        EXPECT_EQ(page.field->palette().color(QPalette::Text), c.text);
        EXPECT_EQ(page.field->text(), QStringLiteral("kept"));
    }
}

// A step stops with its widget; widgets made later get theirs too.
TEST_F(LiveSettingsTest, StepsLiveAsLongAsTheirWidget) {
    // runs counts calls of the step; the reference stays valid because the widget is deleted
    // before the test ends.
    int runs = 0;
    auto* widget = new QWidget();
    onLanguageChange(widget, [&runs] { ++runs; });
    EXPECT_EQ(runs, 1) << "runs at once";
    applyLanguage(createLocale(QStringLiteral("ar")));
    EXPECT_EQ(runs, 2);
    // Deleting the owner ends the step, so the later switch back to English leaves runs at 2.
    delete widget;
    applyLanguage(createLocale(QStringLiteral("en")));
    EXPECT_EQ(runs, 2);
}

// Looks handed in again keep what the control holds: a busy button stays busy with its spinner
// in the new text colour; a drop-down keeps its value and shows the new labels.
TEST_F(LiveSettingsTest, ControlsKeepTheirStateWhenTheirLooksAreHandedInAgain) {
    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    // The started promise is never fulfilled until gate->finish(), so the button's action waits on
    // its future and the button stays busy across both switches.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    auto* button = new FFButtonWidget(
        QStringLiteral("Save"), [gate]() -> QCoro::Task<> { co_await gate->future(); }, FFButtonOptions{});
    // The controller holds the value; the drop-down's options are the codes, and the language step
    // supplies their labels separately.
    FormFieldController<QString> language(QStringLiteral("en"));
    auto* dropDown = new FlutterFlowDropDown<QString>(&language, {QStringLiteral("en"), QStringLiteral("ar")},
                                                      nullptr, FFDropDownOptions{});
    layout->addWidget(button);
    layout->addWidget(dropDown);
    // Only the text colour and fill are set; the later check expects the spinner to take the new
    // text colour from here.
    onThemeChange(button, [button] {
        FFButtonOptions look;
        look.textStyle.color = FlutterFlowTheme::of()->primaryText();
        look.color = FlutterFlowTheme::of()->secondaryBackground();
        button->setOptions(look);
    });
    onLanguageChange(dropDown, [dropDown] {
        const FFLocalizations texts = FFLocalizations::of();
        dropDown->setLabels(
            {texts.getText(QStringLiteral("bn8ijwle")), texts.getText(QStringLiteral("t3po47i9"))});
    });
    page.show();
    // The click starts the action, which blocks on the gate, so busy() is already true before any
    // setting changes.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->busy());

    applyBrightness(Brightness::dark);
    applyLanguage(createLocale(QStringLiteral("ar")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(button->busy());
    EXPECT_TRUE(button->spinner()->isVisible());
    EXPECT_EQ(button->spinner()->color(), QColor(0xED, 0xED, 0xED));
    EXPECT_EQ(button->options().color, QColor(0x46, 0x48, 0x4E));
    // Relabelling leaves the controller's value at "en"; only the label shown for that value comes
    // from the new step.
    EXPECT_EQ(language.value(), QStringLiteral("en"));
    EXPECT_EQ(dropDown->shownText(), QStringLiteral("English"));
    // Setting the value through the controller updates the shown text to the label of the second
    // option.
    language.setValue(QStringLiteral("ar"));
    EXPECT_EQ(dropDown->shownText(), QStringLiteral("عربي"));

    // Finishing the promise lets the awaited future complete; qWait gives the coroutine time to
    // resume and end, after which busy clears and the label shows again.
    gate->finish();
    QTest::qWait(5);
    EXPECT_FALSE(button->busy());
    EXPECT_TRUE(button->label()->isVisible());
}
