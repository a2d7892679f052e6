/*
 * Tests FFTapArea, which wraps a content widget and runs a tap handler. Assistive tools see a
 * named button whose press action runs the handler. An async handler runs on every tap even while
 * an earlier run is suspended. The keyboard can reach it and tap it with Space or Return unless it
 * is made unfocusable, while a mouse tap leaves the focus where it was and paints no pressed look.
 * In nested areas the innermost under the pointer takes the tap.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_tap_area.h"

#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

TEST(FFTapAreaTest, IsANamedButtonPressedThroughItsAccessibleAction) {
    int taps = 0;
    FFTapArea area(new QLabel(QStringLiteral("Sign In here")), [&] { ++taps; });
    area.setName(QStringLiteral("Sign In here"));
    showActive(area, {200, 40});
    QAccessibleInterface* iface = accessibleOf(&area);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Sign In here"));
    EXPECT_FALSE(iface->state().checkable);
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press lands a moment after doAction, so the count is polled rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return taps == 1; }));
}

TEST(FFTapAreaTest, EveryTapRunsItsHandlerEvenWhileAnEarlierRunStillWaits) {
    int runs = 0;
    // A started promise whose future stays unfinished until finish(), so each handler run stays
    // suspended at its co_await.
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    FFTapArea area(new QLabel(QStringLiteral("x")));
    area.setOnTapAsync([&runs, gate]() -> QCoro::Task<> {
        ++runs;
        co_await gate->future();
    });
    showActive(area, {100, 40});
    QTest::mouseClick(&area, Qt::LeftButton);
    QTest::mouseClick(&area, Qt::LeftButton);
    // Both clicks ran the handler while the first run was still suspended on the gate.
    EXPECT_EQ(runs, 2) << "a plain tap area has no busy guard";
    gate->finish();
    // Finishing the gate lets both suspended runs resume; the short wait lets them complete before
    // the gate and area go out of scope.
    QTest::qWait(1);
}

TEST(FFTapAreaTest, KeyboardReachesAndTapsItButAClickLeavesTheFocusAndShowsNoPressEffect) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    int taps = 0;
    auto* row = new FFTapArea(
        new QLabel(QStringLiteral("Project A")), [&] { ++taps; }, &window);
    row->setName(QStringLiteral("Project A"));
    auto* silent = new FFTapArea(
        new QLabel(QStringLiteral("icon")), [] {}, &window);
    // The second area stays clickable but leaves the Tab chain, so Tab from the row lands on the
    // last field.
    silent->setFocusable(false);
    auto* after = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(row);
    layout->addWidget(silent);
    layout->addWidget(after);
    showActive(window);

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(row->hasFocus());
    QTest::keyClick(row, Qt::Key_Space);
    QTest::keyClick(row, Qt::Key_Return);
    // Space and Return each count as one tap, so the count reaches 2.
    EXPECT_EQ(taps, 2);
    QTest::keyClick(row, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "a tap area that is not focusable is skipped";

    field->setFocus();
    // The focus is moved back to the field first, so the click below can show that the area does
    // not take it.
    const QImage idle = row->grab().toImage();
    QTest::mousePress(row, Qt::LeftButton);
    EXPECT_EQ(row->grab().toImage(), idle) << "no press effect";
    QTest::mouseRelease(row, Qt::LeftButton);
    // The tap fires on release, bringing the total to 3 after the two key taps.
    EXPECT_EQ(taps, 3);
    EXPECT_TRUE(field->hasFocus()) << "a click does not take the focus";
}

TEST(FFTapAreaTest, AnInnerTapAreaTakesTheTapFromTheOuterOne) {
    int outer = 0;
    int inner = 0;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* badge = new FFTapArea(new QLabel(QStringLiteral("+")), [&] { ++inner; });
    layout->addWidget(new QLabel(QStringLiteral("Claude")));
    layout->addWidget(badge);
    FFTapArea tile(content, [&] { ++outer; });
    showActive(tile, {120, 120});
    // The click lands on the badge, so only the inner handler runs.
    QTest::mouseClick(badge, Qt::LeftButton);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    // The point (2, 2) lies near the tile's corner, away from the badge, so the outer area takes
    // this tap.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 1);
}
