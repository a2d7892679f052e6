/*
 * Tests FFPercentRing as assistive tools and the screen see it: it reads as a progress bar whose
 * value is its fraction on a scale of 100, and its drawn fill starts at zero, animates up to the
 * set fraction on the first show and stays put on later shows. The second test turns animations
 * off and reads pixels to check which half of a half-full ring is coloured in each layout
 * direction.
 */
#include "controls_support.h"

#include "flutter_flow/ui/ff_percent_ring.h"

TEST(FFPercentRingTest, IsAProgressBarWithItsValueAndFillsOnceWhenFirstShown) {
    FastAnimations fast;
    FFPercentRing ring;
    ring.setPercent(0.5);
    ring.setCenterText(QStringLiteral("50%"));
    ring.setAccessibleName(QStringLiteral("Loading your account"));
    // 2 × 60 + 12 = 132, the same in both directions.
    EXPECT_EQ(ring.sizeHint(), QSize(132, 132)); // radius 60, ring width 12

    QAccessibleInterface* iface = accessibleOf(&ring);
    EXPECT_EQ(iface->role(), QAccessible::ProgressBar);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Loading your account"));
    ASSERT_NE(iface->valueInterface(), nullptr);
    // The fraction 0.5 is reported as 50 out of a maximum of 100.
    EXPECT_EQ(iface->valueInterface()->currentValue().toInt(), 50);
    EXPECT_EQ(iface->valueInterface()->maximumValue().toInt(), 100);

    // Setting the fraction moves only the target; the drawn fraction stays 0 until the ring is
    // shown.
    EXPECT_EQ(ring.shownPercent(), 0.0);
    ring.resize(ring.sizeHint());
    ring.show();
    // Showing starts the fill, so right after show() the drawn fraction is still below 0.5.
    EXPECT_TRUE(ring.isAnimating());
    EXPECT_LT(ring.shownPercent(), 0.5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ring.isAnimating(); }));
    EXPECT_DOUBLE_EQ(ring.shownPercent(), 0.5);

    // A second show after a hide must not restart the fill from zero.
    ring.hide();
    ring.show();
    EXPECT_FALSE(ring.isAnimating()) << "the fill plays once";
    EXPECT_DOUBLE_EQ(ring.shownPercent(), 0.5);
}

TEST(FFPercentRingTest, HalfARingFillsFromTheTopTowardsTheEndSide) {
    solvane::setAnimationTimeScale(0.0); // no animation: drawn filled at once
    FlutterFlowTheme::setAmbientBrightness(Brightness::light);
    const LightModeTheme light;
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        FFPercentRing ring;
        ring.setLayoutDirection(direction);
        ring.setPercent(0.5);
        ring.resize(ring.sizeHint());
        ring.show();
        const QImage picture = ring.grab().toImage();
        // Half of the 132 size hint; the two samples lie 60 px to either side and 20 px below the
        // centre, on the ring and clear of the top and bottom where a half fill starts and ends.
        const QPoint centre(66, 66);
        const QColor rightSide = picture.pixelColor(centre.x() + 60, centre.y() + 20);
        const QColor leftSide = picture.pixelColor(centre.x() - 60, centre.y() + 20);
        const QColor filled = direction == Qt::LeftToRight ? rightSide : leftSide;
        const QColor empty = direction == Qt::LeftToRight ? leftSide : rightSide;
        EXPECT_EQ(filled, light.primary());
        EXPECT_EQ(empty, light.alternate());
    }
    // The time scale is global, so it is restored for the tests that follow.
    solvane::setAnimationTimeScale(1.0);
}
