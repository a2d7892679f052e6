/*
 * Tests FFSwitch as a checkable control. Through the accessibility layer it is a check box whose
 * toggle action flips it and emits toggled once. A user's toggle, by Space or click, slides the
 * thumb, while setChecked from code places it at once. When painted, the thumb of an on switch
 * sits on the end side of the layout direction and the track takes a theme colour for each state.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_switch.h"

#include <QSignalSpy>
#include <QVBoxLayout>

TEST(FFSwitchTest, IsACheckableButtonNamedAndToggledThroughItsAccessibleAction) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* hushguard = new FFSwitch(&window);
    hushguard->setAccessibleName(QStringLiteral("Hushguard"));
    layout->addWidget(hushguard);
    showActive(window);
    // The spy is attached after setup, so only the toggle made through the action is counted.
    QSignalSpy toggled(hushguard, &QAbstractButton::toggled);

    QAccessibleInterface* iface = accessibleOf(hushguard);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Hushguard"));
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);
    ASSERT_NE(iface->actionInterface(), nullptr);
    EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    // The action may land after doAction returns, hence the wait rather than an immediate check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hushguard->isChecked(); }));
    EXPECT_TRUE(iface->state().checked);
    // One toggle, and its argument says the switch is now on.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
}

TEST(FFSwitchTest, SpaceTogglesAndTheThumbSlidesWhileCodeSetsItInPlace) {
    FastAnimations fast;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* memory = new FFSwitch(&window);
    layout->addWidget(memory);
    showActive(window);

    memory->setChecked(true); // a page restoring its stored value
    EXPECT_FALSE(memory->isAnimating());
    // Position 1.0 is the on end and 0.0 the off end, as the later waits show.
    EXPECT_EQ(memory->thumbPosition(), 1.0);

    memory->setFocus();
    QTest::keyClick(memory, Qt::Key_Space);
    EXPECT_FALSE(memory->isChecked());
    EXPECT_TRUE(memory->isAnimating()) << "a user's toggle slides the thumb";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !memory->isAnimating(); }));
    EXPECT_EQ(memory->thumbPosition(), 0.0);

    QTest::mouseClick(memory, Qt::LeftButton);
    EXPECT_TRUE(memory->isChecked());
    // The click starts another slide, so the test waits for the thumb to reach the on end rather
    // than reading it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return memory->thumbPosition() == 1.0; }));

    memory->setEnabled(false);
    // The switch is still on from the click, so an accepted Space would turn it off.
    QTest::keyClick(memory, Qt::Key_Space);
    EXPECT_TRUE(memory->isChecked()) << "a disabled switch does not toggle";
}

TEST(FFSwitchTest, TheOnThumbSitsAtTheEndSideAndTheTrackTakesTheThemeColour) {
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    const LightModeTheme light;
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        FFSwitch sw;
        sw.setLayoutDirection(direction);
        // Sized to its hint so the grab has the switch's own proportions.
        sw.resize(sw.sizeHint());
        sw.setChecked(true);
        EXPECT_EQ(sw.trackColor(), light.primary());
        const QImage picture = sw.grab().toImage();
        // Samples the middle row 10 px in from each edge: one end lies under the thumb, the other
        // shows the track.
        const int y = picture.height() / 2;
        const QColor left = picture.pixelColor(10, y);
        const QColor right = picture.pixelColor(picture.width() - 11, y);
        const QColor thumb = light.tertiary();
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(right, thumb);
            EXPECT_EQ(left, light.primary());
        } else {
            EXPECT_EQ(left, thumb);
            EXPECT_EQ(right, light.primary());
        }
        sw.setChecked(false);
        // The off state swaps the track to accent3 without needing a repaint check.
        EXPECT_EQ(sw.trackColor(), light.accent3());
    }
}
