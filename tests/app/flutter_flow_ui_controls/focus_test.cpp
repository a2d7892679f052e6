// Where the keyboard focus goes and when it is drawn: rings only for focus moved with the keys,
// the focus a page gets when it opens, one Tab stop for a group of controls, scroll containers
// that are no stop, and checkable tap areas that act however they are toggled.

#include "controls_support.h"
#include "notification_watch.h"

#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_expandable_card.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_scroll_area.h"
#include "flutter_flow/ui/ff_switch.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QPainter>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A window with a field, the control under test and a second field, in Tab order.
struct RingWindow {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    QWidget* control = nullptr;
    QLineEdit* after = nullptr;

    // Made in Tab order: the focus chain follows the order widgets are made in.
    explicit RingWindow(const std::function<QWidget*(QWidget*)>& make) {
        auto* layout = new QVBoxLayout(&window);
        control = make(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(control);
        layout->addWidget(after);
        showActive(window, {240, 200});
    }
    QImage look() const { return control->grab().toImage(); }
};

struct RingControl {
    const char* name;
    std::function<QWidget*(QWidget*)> make;
};

// A box filled all over, as the label buttons and cards are that screens make tappable.
class FilledBox : public QWidget {
public:
    explicit FilledBox(QColor fill)
        : fill_(fill) {
        setMinimumSize(160, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill_);
    }

private:
    QColor fill_;
};

constexpr QRgb kBlue = 0xFF4791EC;
constexpr char32_t kArrowBackGlyph = 0xe5c4;

FFButtonOptions filledButton() {
    FFButtonOptions look;
    look.width = 200;
    look.height = 44;
    look.color = QColor::fromRgba(kBlue);
    look.borderRadius = BorderRadius::circular(12);
    look.textStyle = FlutterFlowTheme::of()->titleSmall().override({.color = QColor(Qt::white)});
    return look;
}

FormFieldController<QString>& countryController() {
    static FormFieldController<QString> controller(QStringLiteral("Qatar"));
    return controller;
}

// Every kind of control a screen can be walked to with Tab: each must draw keyboard focus.
const RingControl kRingControls[] = {
    {"tap area",
     [](QWidget* parent) {
         auto* area = new FFTapArea(
             new QLabel(QStringLiteral("Logo")), [] {}, parent);
         area->setName(QStringLiteral("Logo"));
         return static_cast<QWidget*>(area);
     }},
    {"switch",
     [](QWidget* parent) {
         auto* toggle = new FFSwitch(parent);
         toggle->setAccessibleName(QStringLiteral("Masking"));
         return static_cast<QWidget*>(toggle);
     }},
    {"expandable card header",
     [](QWidget* parent) {
         auto* card = new FFExpandableCard(new QLabel(QStringLiteral("Plan")),
                                           new QLabel(QStringLiteral("body")), parent);
         card->setMinimumHeight(48);
         return static_cast<QWidget*>(card->header());
     }},
    {"filled text button",
     [](QWidget* parent) {
         return static_cast<QWidget*>(new FFButtonWidget(
             QStringLiteral("Login"), []() -> QCoro::Task<> { co_return; }, filledButton(), nullptr, parent));
     }},
    {"outlined text button on the page's colour",
     [](QWidget* parent) {
         FFButtonOptions look = filledButton();
         look.color = Qt::transparent;
         look.borderSide = BorderSide{FlutterFlowTheme::of()->alternate(), 1};
         look.textStyle = FlutterFlowTheme::of()->titleSmall();
         return static_cast<QWidget*>(new FFButtonWidget(
             QStringLiteral("Cancel"), []() -> QCoro::Task<> { co_return; }, look, nullptr, parent));
     }},
    {"icon button",
     [](QWidget* parent) {
         auto* back = new FlutterFlowIconButton(
             Qt::transparent, FFIcon{FFIconData{kArrowBackGlyph}, 24, std::nullopt},
             []() -> QCoro::Task<> { co_return; }, 12, FlutterFlowTheme::of()->alternate(), 1, parent);
         back->setAccessibleName(QStringLiteral("Back"));
         return static_cast<QWidget*>(back);
     }},
    {"drop-down",
     [](QWidget* parent) {
         FFDropDownOptions look;
         look.hintText = QStringLiteral("Country...");
         look.width = 200;
         look.height = 40;
         look.fillColor = FlutterFlowTheme::of()->secondaryBackground();
         look.textStyle = FlutterFlowTheme::of()->bodyMedium();
         auto* dropDown = new FlutterFlowDropDown<QString>(
             &countryController(), {QStringLiteral("Qatar"), QStringLiteral("Oman")}, nullptr, look, parent);
         dropDown->setAccessibleName(QStringLiteral("Country"));
         return static_cast<QWidget*>(dropDown);
     }},
    {"tap area over a filled box",
     [](QWidget* parent) {
         auto* area = new FFTapArea(
             new FilledBox(QColor::fromRgba(kBlue)), [] {}, parent);
         area->setName(QStringLiteral("New Session"));
         return static_cast<QWidget*>(area);
     }},
    {"read-only field without a focus border",
     [](QWidget* parent) {
         auto* field = new FFTextField(parent);
         field->setLabel(QStringLiteral("Checkout address"));
         field->setReadOnly(true);
         field->setFocusBorder(false);
         field->setLineRange(1, 4);
         field->setText(QStringLiteral("https://pay.example.com/c/1"));
         return static_cast<QWidget*>(field);
     }},
};

// sRGB relative luminance and the contrast of two colours, as the accessibility guidelines
// measure them: 3:1 is what tells a focus indicator from what is beside it.
double luminance(QRgb pixel) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels that a keyboard user sees change: a contrast of 3:1 or more between the two pictures.
int noticeablyChanged(const QImage& before, const QImage& after) {
    if (before.size() != after.size()) {
        return before.width() * before.height();
    }
    const QImage a = before.convertToFormat(QImage::Format_RGB32);
    const QImage b = after.convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (contrast(a.pixel(x, y), b.pixel(x, y)) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

// How the focus reaches the control, and whether a ring belongs there.
struct FocusWay {
    const char* name;
    std::function<void(RingWindow&)> move;
    bool ring;
};

const FocusWay kFocusWays[] = {
    {"Tab from the field before",
     [](RingWindow& w) {
         w.before->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(w.before, Qt::Key_Tab);
     },
     true},
    {"Backtab from the field after",
     [](RingWindow& w) {
         w.after->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(w.after, Qt::Key_Backtab);
     },
     true},
    {"given by the program", [](RingWindow& w) { w.control->setFocus(Qt::OtherFocusReason); }, false},
    {"Tab, then the window left and come back to",
     [](RingWindow& w) {
         w.before->setFocus(Qt::MouseFocusReason);
         QTest::keyClick(w.before, Qt::Key_Tab);
         QWidget other;
         showActive(other, {50, 50});
         QApplication::setActiveWindow(&w.window);
         ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
     },
     true},
    {"back with the window becoming active",
     [](RingWindow& w) {
         w.control->setFocus(Qt::OtherFocusReason);
         QWidget other;
         showActive(other, {50, 50});
         QApplication::setActiveWindow(&w.window);
         ASSERT_TRUE(QTest::qWaitForWindowActive(&w.window));
     },
     false},
    // Qt passes the focus on (as if by Tab) when the focused widget hides; here a click put it
    // there, so nothing was moved with the keys.
    {"passed on when the clicked field before it hides",
     [](RingWindow& w) {
         QTest::mouseClick(w.before, Qt::LeftButton);
         ASSERT_TRUE(w.before->hasFocus());
         w.before->hide();
     },
     false},
};

TEST(FocusRingTest, ShowsOnlyForFocusMovedWithTheKeyboard) {
    for (const RingControl& kind : kRingControls) {
        for (const FocusWay& way : kFocusWays) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
            RingWindow w(kind.make);
            w.before->setFocus(Qt::OtherFocusReason);
            const QImage idle = w.look();
            way.move(w);
            ASSERT_TRUE(w.control->hasFocus());
            EXPECT_EQ(ffShowsFocusRing(w.control), way.ring);
            EXPECT_EQ(w.look() != idle, way.ring) << "the ring drawn";
            // A click elsewhere and a Tab back: the keyboard draws it again.
            if (!way.ring && w.after->isVisible()) {
                QTest::mouseClick(w.after, Qt::LeftButton);
                QTest::keyClick(w.after, Qt::Key_Backtab);
                ASSERT_TRUE(w.control->hasFocus());
                EXPECT_TRUE(ffShowsFocusRing(w.control));
            }
        }
    }
}

// The ring is seen, not merely there: on every kind of control, filled or bare, in the light and
// the dark theme and in both reading directions, at least a line all round the control changes
// with a contrast of 3:1.
TEST(FocusRingTest, StandsOutOnEveryControlInBothThemesAndDirections) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        solvane::applyBrightness(brightness);
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const RingControl& kind : kRingControls) {
                SCOPED_TRACE(std::string(kind.name) +
                             (brightness == Brightness::dark ? ", dark" : ", light") +
                             (direction == Qt::RightToLeft ? ", right to left" : ", left to right"));
                RingWindow w(kind.make);
                w.window.setLayoutDirection(direction);
                QPalette page = w.window.palette();
                page.setColor(QPalette::Window, FlutterFlowTheme::of()->primaryBackground());
                w.window.setPalette(page);
                w.window.setAutoFillBackground(true);
                w.before->setFocus(Qt::OtherFocusReason);
                QCoreApplication::processEvents();
                const QImage idle = w.look();
                QTest::keyClick(w.before, Qt::Key_Tab);
                ASSERT_TRUE(w.control->hasFocus());
                ASSERT_TRUE(ffShowsFocusRing(w.control));
                const QImage focused = w.look();
                const qreal ratio = focused.devicePixelRatio();
                const int perimeter =
                    static_cast<int>(2 * (w.control->width() + w.control->height()) * ratio);
                EXPECT_GE(noticeablyChanged(idle, focused), perimeter)
                    << "of " << focused.width() * focused.height() << " pixels";
            }
        }
    }
    solvane::applyBrightness(Brightness::light);
}

// ---- Checkable tap areas ----------------------------------------------------------------------

struct ToggleWay {
    const char* name;
    std::function<void(FFTapArea&)> act;
};

void runAction(FFTapArea& area, const QString& action) {
    QAccessibleInterface* iface = accessibleOf(&area);
    ASSERT_NE(iface->actionInterface(), nullptr);
    ASSERT_TRUE(iface->actionInterface()->actionNames().contains(action));
    iface->actionInterface()->doAction(action);
}

const ToggleWay kToggleWays[] = {
    {"mouse click", [](FFTapArea& area) { QTest::mouseClick(&area, Qt::LeftButton); }},
    {"Space", [](FFTapArea& area) { QTest::keyClick(&area, Qt::Key_Space); }},
    {"Return", [](FFTapArea& area) { QTest::keyClick(&area, Qt::Key_Return); }},
    {"press action", [](FFTapArea& area) { runAction(area, QAccessibleActionInterface::pressAction()); }},
    {"toggle action", [](FFTapArea& area) { runAction(area, QAccessibleActionInterface::toggleAction()); }},
};

TEST(CheckableTapAreaTest, EveryWayRunsTheHandlerAndOnlyTheStoredStateIsShown) {
    for (const ToggleWay& way : kToggleWays) {
        for (const bool storeWorks : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (storeWorks ? ", stored" : ", store failed"));
            bool stored = false;
            int runs = 0;
            FFTapArea area(new QLabel(QStringLiteral("Starred")));
            area.setName(QStringLiteral("Starred"));
            area.setCheckable(true);
            area.setChecked(stored);
            // As the screens do: the handler stores, and the view shows what the store holds
            // once it has been read back (later, here by hand).
            area.setOnTap([&] {
                ++runs;
                if (storeWorks) {
                    stored = !stored;
                }
            });
            showActive(area, {120, 40});
            area.setFocus(Qt::OtherFocusReason);
            QAccessibleInterface* iface = accessibleOf(&area);
            EXPECT_TRUE(iface->state().checkable);

            way.act(area);
            ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 1000)) << "the handler ran";
            EXPECT_FALSE(area.isChecked()) << "nothing flips before the store is read back";
            EXPECT_FALSE(iface->state().checked);
            area.setChecked(stored);
            EXPECT_EQ(iface->state().checked, storeWorks);
        }
    }
}

// ---- Focus groups ---------------------------------------------------------------------------

TEST(FocusGroupTest, IsOneTabStopWalkedWithTheArrowKeysInTheReadingDirection) {
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        QWidget window;
        window.setLayoutDirection(direction);
        auto* layout = new QHBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        layout->addWidget(before);
        QList<QWidget*> tiles;
        for (const char* name : {"Claude", "Gemini", "ChatGpt", "Grok"}) {
            auto* tile = new FFTapArea(
                new QLabel(QString::fromLatin1(name)), [] {}, &window);
            tile->setName(QString::fromLatin1(name));
            layout->addWidget(tile);
            tiles << tile;
        }
        auto* after = new QLineEdit(&window);
        layout->addWidget(after);
        FFFocusGroup group(&window);
        group.setMembers(tiles);
        showActive(window, {400, 60});

        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(tiles[0]->hasFocus());
        EXPECT_TRUE(ffShowsFocusRing(tiles[0]));
        QTest::keyClick(tiles[0], Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus()) << "the whole group is one stop";

        // Forward is to the right in left-to-right and to the left in right-to-left.
        const Qt::Key forward = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        const Qt::Key back = direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right;
        QTest::keyClick(after, Qt::Key_Backtab);
        ASSERT_TRUE(tiles[0]->hasFocus());
        const struct {
            Qt::Key key;
            int expected;
        } moves[] = {{forward, 1},      {forward, 2}, {back, 1},         {Qt::Key_End, 3}, {forward, 3},
                     {Qt::Key_Home, 0}, {back, 0},    {Qt::Key_Down, 1}, {Qt::Key_Up, 0},  {Qt::Key_Down, 1}};
        for (const auto& move : moves) {
            QTest::keyClick(QApplication::focusWidget(), move.key);
            ASSERT_TRUE(tiles[move.expected]->hasFocus()) << "after key " << move.key;
            EXPECT_TRUE(ffShowsFocusRing(tiles[move.expected]));
        }
        // Leaving and coming back lands on the member last reached.
        QTest::keyClick(tiles[1], Qt::Key_Tab);
        ASSERT_TRUE(after->hasFocus());
        QTest::keyClick(after, Qt::Key_Backtab);
        EXPECT_TRUE(tiles[1]->hasFocus());
    }
}

// ---- Scroll containers ------------------------------------------------------------------------

TEST(ScrollAreaTest, TakesNoTabStopAndScrollsTheControlReachedIntoView) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* scroll = new FFScrollArea(&window);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QList<QLineEdit*> fields;
    for (int i = 0; i < 12; ++i) {
        auto* field = new QLineEdit(content);
        field->setAccessibleName(QStringLiteral("Field %1").arg(i));
        field->setMinimumHeight(40);
        column->addWidget(field);
        fields << field;
    }
    scroll->setWidget(content);
    layout->addWidget(scroll);
    showActive(window, {200, 150});

    fields[0]->setFocus(Qt::OtherFocusReason);
    for (int i = 1; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), fields[i]) << "stop " << i;
        EXPECT_FALSE(fields[i]->visibleRegion().isEmpty()) << "scrolled into view";
    }
    QTest::keyClick(fields[11], Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), scroll);
    EXPECT_EQ(QApplication::focusWidget(), fields[0]);
}

// ---- The focus of a page that opens -----------------------------------------------------------

SolvaneFirebaseUser signedInUser() {
    solvane::plugins::FirebaseUser user;
    user.uid = QStringLiteral("u1");
    return SolvaneFirebaseUser::fromFirebaseUser(user);
}

// A page of tap areas named by `names`; with `field`, a text field after the first of them,
// placed `fieldDepth` pixels down a scrolled column.
class TestPage : public QWidget {
public:
    TestPage(const QStringList& names, bool field, int fieldDepth = 0, QString pageName = {}) {
        if (!pageName.isEmpty()) {
            setFFPageName(this, pageName);
        }
        auto* outer = new QVBoxLayout(this);
        auto* scroll = new FFScrollArea(this);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (const QString& name : names) {
            auto* area = new FFTapArea(
                new QLabel(name), [] {}, content);
            area->setName(name);
            area->setObjectName(name);
            column->addWidget(area);
            if (field && name == names.first()) {
                column->addSpacing(fieldDepth);
                auto* edit = new QLineEdit(content);
                edit->setObjectName(QStringLiteral("field"));
                column->addWidget(edit);
            }
        }
        column->addStretch(1);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }
};

class PageFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        solvane::setAnimationTimeScale(0.01);
        notifier.update(signedInUser());
        notifier.stopShowingSplashImage();
        const auto page = [](QStringList names, bool field, int depth = 0, QString name = {}) {
            return [names, field, depth, name](const FFParameters&) {
                return pageOf<TestPage>(names, field, depth, name);
            };
        };
        std::vector<FFRoute> routes{
            {QStringLiteral("Plain"), QStringLiteral("/"),
             page({QStringLiteral("Logo"), QStringLiteral("History")}, false)},
            {QStringLiteral("Form"), QStringLiteral("/form"),
             page({QStringLiteral("Logo"), QStringLiteral("Send")}, true)},
            {QStringLiteral("Deep"), QStringLiteral("/deep"),
             page({QStringLiteral("Logo"), QStringLiteral("Save")}, true, 2000)},
            {QStringLiteral("Settings"), QStringLiteral("/settings"),
             page({QStringLiteral("Logo"), QStringLiteral("Log Out")}, false, 0,
                  QStringLiteral("Account Settings"))},
            {QStringLiteral("Named form"), QStringLiteral("/namedForm"),
             page({QStringLiteral("Logo"), QStringLiteral("Send")}, true, 0, QStringLiteral("Workspace"))},
        };
        router = std::make_unique<FFRouter>(notifier, std::move(routes));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router.get());
        showActive(window, {400, 300});
        settle();
    }
    void TearDown() override {
        router.reset();
        solvane::setAnimationTimeScale(1.0);
    }

    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !router->isAnimating(); }, 2000));
        QTest::qWait(1); // the page's first field is chosen once the page is laid out
    }

    // No control anywhere in the window draws a focus ring.
    bool noRing() const {
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (ffShowsFocusRing(w)) {
                return false;
            }
        }
        return true;
    }
    QWidget* named(const QString& name) const {
        QWidget* page = router->currentPage();
        return page ? page->findChild<QWidget*>(name) : nullptr;
    }

    AppStateNotifier notifier;
    QWidget window;
    std::unique_ptr<FFRouter> router;
};

TEST_F(PageFocusTest, APageOpensWithItsFirstFieldOrNothingDrawnFocused) {
    // Without a field: the page itself holds the focus, nothing is drawn, Tab starts at the top.
    EXPECT_EQ(QApplication::focusWidget(), router->currentPage()->parentWidget());
    EXPECT_TRUE(noRing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Logo")));
    EXPECT_TRUE(ffShowsFocusRing(named(QStringLiteral("Logo"))));

    // From a focused control of the old page (a Tab walk) to a page with a field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), named(QStringLiteral("History")));
    router->go(QStringLiteral("/form"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("field")));
    EXPECT_TRUE(noRing());

    // A field scrolled out of view is not chosen.
    router->go(QStringLiteral("/deep"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), router->currentPage()->parentWidget());
    EXPECT_TRUE(noRing());

    // A page put on top and taken off again: the one beneath gets back the focus it had.
    router->go(QStringLiteral("/"));
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* history = named(QStringLiteral("History"));
    ASSERT_EQ(QApplication::focusWidget(), history);
    router->push(QStringLiteral("/form"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("field")));
    router->pop();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), history);
}

// A page that says which page it is: opened without a field to focus, the focus is on the page
// itself, which a screen reader reads as a pane with its name (nothing is drawn); with a field,
// the field has it and the page is still named.
TEST_F(PageFocusTest, ANamedPageTakesTheFocusItselfAndReadsAsAPaneWithItsName) {
    router->go(QStringLiteral("/settings"));
    settle();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QAccessibleInterface* iface = accessibleOf(focused);
    EXPECT_EQ(iface->role(), QAccessible::Pane);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Account Settings"));
    EXPECT_TRUE(iface->state().focused);
    EXPECT_TRUE(iface->state().focusable);
    EXPECT_TRUE(noRing());
    QTest::keyClick(focused, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Logo")));

    router->go(QStringLiteral("/namedForm"));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("field")));
    EXPECT_EQ(ffPageName(router->currentPage()), QStringLiteral("Workspace"));
}

// ---- What arrives is said -----------------------------------------------------------------------

// Screen readers on AT-SPI speak a notification when it is shown: each announcement shows the
// window's live region anew, named by its text; texts of one turn are said together, the same
// text twice is said twice, and the focus does not move.
TEST(AnnounceTest, ShowsANamedNotificationForEachTurnWithoutMovingTheFocus) {
    QWidget window;
    auto* field = new QLineEdit(&window);
    showActive(window, {300, 100});
    field->setFocus(Qt::OtherFocusReason);
    solvane::testing::NotificationWatch watch;
    setFFAnnounceHoldForTests(std::chrono::milliseconds(0)); // no screen reader to wait for here
    ffAnnounce(field, QStringLiteral("Answer from Claude arrived."));
    ffAnnounce(field, QStringLiteral("1 of 2 answers are in."));
    EXPECT_TRUE(watch.shown().isEmpty()) << "said once the turn ends";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.shown().isEmpty(); }, 1000));
    EXPECT_EQ(watch.shown(),
              QStringList{QStringLiteral("Answer from Claude arrived. 1 of 2 answers are in.")});
    ffAnnounce(&window, QStringLiteral("1 of 2 answers are in."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.shown().size() == 2; }, 1000));
    EXPECT_EQ(watch.shown().last(), QStringLiteral("1 of 2 answers are in."));
    EXPECT_EQ(QApplication::focusWidget(), field);
    QWidget* region = ffLiveRegion(&window);
    EXPECT_EQ(region, ffLiveRegion(field)) << "one per window";
    EXPECT_EQ(region->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(accessibleOf(region)->role(), QAccessible::Notification);
    // It stands in the window's top corner on the reading side, in either direction and size.
    EXPECT_EQ(region->geometry(), QRect(0, 0, 1, 1));
    window.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(region->geometry(), QRect(299, 0, 1, 1));
    window.resize(420, 100);
    EXPECT_EQ(region->geometry(), QRect(419, 0, 1, 1));
    window.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(region->geometry(), QRect(0, 0, 1, 1));
    setFFAnnounceHoldForTests(std::chrono::milliseconds(1000));
}

// A text stays the live region's name until the screen reader has had time to read it: what is
// announced meanwhile waits and is said together when the hold ends, none of it lost.
TEST(AnnounceTest, ATextIsHeldUntilReadAndWhatComesMeanwhileIsSaidAfter) {
    QWidget window;
    showActive(window, {300, 100});
    solvane::testing::NotificationWatch watch;
    setFFAnnounceHoldForTests(std::chrono::milliseconds(3000));
    ffAnnounce(&window, QStringLiteral("Answer from OpenAI: GPT-4o arrived."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.shown().size() == 1; }, 1000));
    QTest::qWait(20);
    ffAnnounce(&window, QStringLiteral("Answer from Claude arrived."));
    QTest::qWait(20);
    ffAnnounce(&window, QStringLiteral("Answer from Gemini arrived."));
    QTest::qWait(50);
    EXPECT_EQ(watch.shown().size(), 1) << "the first text is still being read";
    EXPECT_EQ(accessibleOf(ffLiveRegion(&window))->text(QAccessible::Name),
              QStringLiteral("Answer from OpenAI: GPT-4o arrived."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.shown().size() == 2; }, 6000));
    EXPECT_EQ(watch.shown().last(),
              QStringLiteral("Answer from Claude arrived. Answer from Gemini arrived."));
    setFFAnnounceHoldForTests(std::chrono::milliseconds(1000));
}

// ---- Checked state that a screen reader speaks --------------------------------------------------

TEST(CheckableTapAreaTest, ReadsAsACheckBoxOrAsOneChoiceOfSeveral) {
    FFTapArea plain(new QLabel(QStringLiteral("Open")));
    EXPECT_EQ(accessibleOf(&plain)->role(), QAccessible::Button);
    EXPECT_FALSE(accessibleOf(&plain)->state().checkable);

    FFTapArea star(new QLabel(QStringLiteral("Starred")));
    star.setCheckable(true);
    star.setChecked(true);
    EXPECT_EQ(accessibleOf(&star)->role(), QAccessible::CheckBox);
    EXPECT_TRUE(accessibleOf(&star)->state().checked);

    FFTapArea package(new QLabel(QStringLiteral("Popular $35")));
    package.setCheckable(true);
    package.setExclusive(true);
    EXPECT_EQ(accessibleOf(&package)->role(), QAccessible::RadioButton);
    EXPECT_FALSE(accessibleOf(&package)->state().checked);

    FFButtonWidget language(
        QStringLiteral("English"), []() -> QCoro::Task<> { co_return; }, FFButtonOptions{});
    EXPECT_EQ(accessibleOf(&language)->role(), QAccessible::Button);
    language.setCheckedState(true);
    EXPECT_EQ(accessibleOf(&language)->role(), QAccessible::RadioButton);
    EXPECT_TRUE(accessibleOf(&language)->state().checked);
}

} // namespace
