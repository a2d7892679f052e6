/*
 * Tests the animation runtime: effect lists built on first use, page-load animations that run once
 * from begin values to rest, the four loop and reverse combinations, action-triggered animations
 * that wait for their controller, and the perspective tilt. The fixture sets the global animation
 * time scale to 0.01 before each test and back to 1.0 after, so every 400 ms effect finishes in
 * about 4 ms. Each test takes its effects from cardEffects, whose begin state (hidden,
 * transparent, 30 px down, scaled to 0.9) is what the assertions on begin values check.
 */
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/flutter_flow_animations.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A function rather than a shared list, so each AnimationInfo builds its own effects; visibility
// switches after 1 ms while fade, scale and move run 400 ms on an ease-in-out curve.
FFEffects cardEffects() {
    return {
        std::make_shared<VisibilityEffect>(0ms, 1ms),
        std::make_shared<FadeEffect>(0ms, 400ms, Curves::easeInOut(), 0.0, 1.0),
        std::make_shared<ScaleEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(0.9, 0.9), QPointF(1.0, 1.0)),
        std::make_shared<MoveEffect>(0ms, 400ms, Curves::easeInOut(), QPointF(0, 30), QPointF(0, 0))};
}

// The time scale is global state, so TearDown must restore 1.0 or later suites would run their
// animations a hundred times too fast.
class AnimationsTest : public ::testing::Test {
protected:
    void SetUp() override { solvane::setAnimationTimeScale(0.01); } // 400 ms -> 4 ms
    void TearDown() override { solvane::setAnimationTimeScale(1.0); }
};

// Counts the recorded statusChanged emissions whose first argument equals the given status; a run
// that plays forwards once and back once gives 1 for completed and 1 for dismissed.
int countStatus(const QSignalSpy& spy, FFAnimationController::Status status) {
    int n = 0;
    for (const auto& args : spy) {
        n += args.at(0).value<FFAnimationController::Status>() == status ? 1 : 0;
    }
    return n;
}

} // namespace

TEST_F(AnimationsTest, EffectsAreBuiltOnceAndTriggerHasItsTextForm) {
    int builds = 0;
    // The builder counts its calls: building AnimationInfo must not call it, the first effects()
    // call must, and later calls must reuse the result.
    AnimationInfo info(AnimationTrigger::onPageLoad, [&] {
        ++builds;
        return cardEffects();
    });
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(info.effects().size(), 4u);
    // Equal addresses show that effects() hands back the cached list instead of building a new
    // one.
    EXPECT_EQ(&info.effects(), &info.effects());
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(toString(AnimationTrigger::onPageLoad), QStringLiteral("AnimationTrigger.onPageLoad"));
    EXPECT_EQ(toString(AnimationTrigger::onActionTrigger),
              QStringLiteral("AnimationTrigger.onActionTrigger"));
}

TEST_F(AnimationsTest, PageLoadAnimationRunsOnceFromBeginToEndValues) {
    AnimationInfo info(AnimationTrigger::onPageLoad, cardEffects);
    FFAnimatedView* view = animateOnPageLoad(new QLabel(QStringLiteral("card")), info);
    // The view is handed to a unique_ptr so it, and the label placed inside it, are deleted when
    // the test ends.
    std::unique_ptr<QWidget> owner(view);
    // Before the view is shown it already draws every effect's begin value, so the first painted
    // frame is the hidden, shifted state.
    const EffectValues begin = view->currentValues();
    EXPECT_FALSE(begin.visible);
    EXPECT_DOUBLE_EQ(begin.opacity, 0.0);
    EXPECT_EQ(begin.offset, QPointF(0, 30));
    EXPECT_EQ(begin.scale, QPointF(0.9, 0.9));
    EXPECT_EQ(view->controller()->status(), FFAnimationController::Status::dismissed) << "waits to be shown";

    // The spy is attached before show() so the statuses emitted when the animation starts are
    // recorded too.
    QSignalSpy statuses(view->controller(), &FFAnimationController::statusChanged);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->controller()->status() == FFAnimationController::Status::completed; }, 2000));
    // 30 ms is several scaled 4 ms runs, so a restart would have produced a second completed
    // status.
    QTest::qWait(30); // several durations more: it does not start again
    EXPECT_EQ(countStatus(statuses, FFAnimationController::Status::completed), 1);
    EXPECT_FALSE(view->controller()->isAnimating());
    EXPECT_TRUE(view->currentValues().isNeutral());
    EXPECT_FALSE(view->graphicsEffect()->isEnabled()) << "no off-screen drawing at rest";

    // Setting the value bypasses the clock: 0.5 maps to progress 0.5, so opacity 0 to 1 gives 0.5,
    // offset 30 to 0 gives 15 and scale 0.9 to 1.0 gives 0.95, and visibility is on because its 1
    // ms effect has ended.
    view->controller()->setValue(0.5); // 200 of 400 ms; the ease-in-out curve is symmetric
    const EffectValues mid = view->currentValues();
    EXPECT_TRUE(mid.visible);
    EXPECT_NEAR(mid.opacity, 0.5, 1e-3);
    EXPECT_NEAR(mid.offset.y(), 15.0, 1e-2);
    EXPECT_NEAR(mid.scale.x(), 0.95, 1e-4);
    // An ease-in curve lies below the straight line early on, so a quarter of the time gives less
    // than a quarter of the opacity.
    view->controller()->setValue(0.25);
    EXPECT_LT(view->currentValues().opacity, 0.25) << "eases in";
}

TEST_F(AnimationsTest, LoopAndReverseFlags) {
    // For endless runs minCompleted and minDismissed are lower bounds to wait for; for finite runs
    // minDismissed is the exact dismissed count expected.
    struct Case {
        bool loop, reverse;
        bool runsForever;
        int minCompleted, minDismissed;
    };
    const Case cases[] = {
        {true, true, true, 2, 2},   // back and forth for ever
        {true, false, true, 3, 0},  // restarts from the beginning
        {false, true, false, 1, 1}, // forwards once, then back once
        {false, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        // The trailing arguments are applyInitialState, loop and reverse.
        AnimationInfo info(AnimationTrigger::onPageLoad, cardEffects, true, c.loop, c.reverse);
        std::unique_ptr<FFAnimatedView> view(animateOnPageLoad(new QLabel, info));
        QSignalSpy statuses(view->controller(), &FFAnimationController::statusChanged);
        view->show();
        const auto count = [&](FFAnimationController::Status status) {
            return countStatus(statuses, status);
        };
        // Endless runs never settle, so the test waits for enough turns and then checks the
        // controller is still running.
        if (c.runsForever) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return count(FFAnimationController::Status::completed) >= c.minCompleted &&
                           count(FFAnimationController::Status::dismissed) >= c.minDismissed;
                },
                5000))
                << c.loop << c.reverse;
            EXPECT_TRUE(view->controller()->isAnimating()) << c.loop << c.reverse;
            if (!c.reverse) {
                EXPECT_EQ(count(FFAnimationController::Status::dismissed), 0) << "never plays backwards";
            }
        } else {
            // A finite reversing run plays forwards once and back once, ending dismissed at value
            // 0; a plain run ends completed at value 1.
            const auto finalStatus = c.reverse ? FFAnimationController::Status::dismissed
                                               : FFAnimationController::Status::completed;
            ASSERT_TRUE(QTest::qWaitFor([&] { return count(finalStatus) >= 1; }, 5000))
                << c.loop << c.reverse;
            QTest::qWait(40); // several durations more: nothing starts again
            EXPECT_FALSE(view->controller()->isAnimating()) << c.loop << c.reverse;
            EXPECT_EQ(count(FFAnimationController::Status::completed), 1) << c.loop << c.reverse;
            EXPECT_EQ(count(FFAnimationController::Status::dismissed), c.minDismissed) << c.loop << c.reverse;
            EXPECT_EQ(view->controller()->value(), c.reverse ? 0.0 : 1.0);
        }
        // Stops an endless run before the view and spy go away at the end of this case.
        view->controller()->stop();
    }
}

TEST_F(AnimationsTest, ActionTriggerWrapsOnlyWithInitialStateAndWaitsForItsController) {
    QWidget page;
    // With applyInitialState off nothing needs drawing before the trigger, so
    // animateOnActionTrigger returns the widget itself instead of a wrapper.
    AnimationInfo unwrapped(AnimationTrigger::onActionTrigger, cardEffects, /*applyInitialState*/ false);
    // setupAnimations creates the controller and parents it to the page, as the next assertions
    // check.
    setupAnimations({&unwrapped}, &page);
    auto* plain = new QLabel(&page);
    EXPECT_EQ(animateOnActionTrigger(plain, unwrapped), plain);
    ASSERT_NE(unwrapped.controller, nullptr);
    EXPECT_EQ(unwrapped.controller->parent(), &page);

    AnimationInfo wrapped(AnimationTrigger::onActionTrigger, cardEffects, true);
    setupAnimations({&wrapped}, &page);
    // qobject_cast yields null if the returned widget is not an FFAnimatedView, which the next
    // assertion catches.
    auto* view = qobject_cast<FFAnimatedView*>(animateOnActionTrigger(new QLabel, wrapped));
    ASSERT_NE(view, nullptr);
    view->setParent(&page);
    page.show();
    // 20 ms is several scaled runs, enough for a self-started animation to have shown up.
    QTest::qWait(20);
    EXPECT_FALSE(wrapped.controller->isAnimating()) << "does not start by itself";
    EXPECT_FALSE(view->currentValues().visible) << "shows the begin state";
    wrapped.controller->forward();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return wrapped.controller->status() == FFAnimationController::Status::completed; }, 2000));
    EXPECT_TRUE(view->currentValues().isNeutral());
}

TEST_F(AnimationsTest, TiltTurnsAboutTheCentreInPerspective) {
    const QSizeF size(200, 100);
    // A zero tilt must map every point onto itself, corners and interior alike.
    const QTransform flat = tiltTransform(QPointF(0, 0), size);
    for (const QPointF p : {QPointF(0, 0), QPointF(150, 50), QPointF(200, 100)}) {
        EXPECT_NEAR(flat.map(p).x(), p.x(), 1e-9);
        EXPECT_NEAR(flat.map(p).y(), p.y(), 1e-9);
    }
    // About the vertical axis by y = -0.524: a point 50 px right of the centre moves to
    // x' = cos(y)*50 / w with w = 1 + 0.001 * (-sin(y) * 50).
    const double y = -0.524;
    const QTransform turned = tiltTransform(QPointF(0, y), size);
    // Perspective divisor for the point 50 px right of the centre at x 100: sin(y) is about -0.5,
    // so w is about 1.025 and x' about 100 + 43.3 / 1.025, roughly 142.2.
    const double w = 1.0 + 0.001 * (-std::sin(y) * 50.0);
    const QPointF mapped = turned.map(QPointF(150, 50));
    EXPECT_NEAR(mapped.x(), 100.0 + std::cos(y) * 50.0 / w, 1e-3);
    EXPECT_NEAR(mapped.y(), 50.0, 1e-3);
    // On this side sin(y) * 50 enters with the opposite sign, so w is about 0.975 and the point
    // lands near 55.6, farther from the centre than its 50 px.
    const QPointF left = turned.map(QPointF(50, 50)); // the other side comes closer
    EXPECT_NEAR(left.x(), 100.0 - std::cos(y) * 50.0 / (1.0 + 0.001 * (std::sin(y) * 50.0)), 1e-3);

    // A linear curve makes the tilt proportional to time, so halfway through the 400 ms it is half
    // the begin tilt.
    FFEffects tilt{std::make_shared<TiltEffect>(0ms, 400ms, Curves::linear(), QPointF(0, y), QPointF(0, 0))};
    EXPECT_NEAR(effectValuesAt(tilt, 0).tilt.y(), y, 1e-9);
    EXPECT_NEAR(effectValuesAt(tilt, 200).tilt.y(), y / 2, 1e-6);
    EXPECT_TRUE(effectValuesAt(tilt, 400).isNeutral());
}
