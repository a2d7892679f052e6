/*
 * Tests the keyed debouncer. Repeated calls under one key within the delay collapse into one run
 * of the last action. Separate keys run on their own, and cancel removes only its key. An entry
 * whose context object is deleted is dropped at once, and a throwing action is logged while the
 * other keys still run. The delay is scaled by the animation time scale, so each test sets that
 * scale through FastAnimations to keep its waits short or to hold a call back.
 */
#include "controls_support.h"

#include "flutter_flow/debouncer.h"
#include "flutter_flow/solvane_log.h"

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
const QString kAmountKey = QStringLiteral("_model.txtCustomAmountTextController");
} // namespace

TEST(FFDebouncerTest, KeystrokesInABurstLeadToOneCallWithTheLastValue) {
    // Each action captures its own copy of text, so after three calls under one key only the last
    // value, 150, can reach applied.
    FastAnimations fast(0.005); // 2000 ms -> 10 ms
    FFDebouncer debouncer;
    QStringList applied;
    for (const QString& text : {QStringLiteral("1"), QStringLiteral("15"), QStringLiteral("150")}) {
        debouncer.debounce(kAmountKey, 2000ms, [&applied, text] { applied << text; });
    }
    EXPECT_TRUE(debouncer.isPending(kAmountKey));
    EXPECT_EQ(debouncer.pendingCount(), 1);
    EXPECT_TRUE(applied.isEmpty()) << "nothing runs before the delay";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !debouncer.isPending(kAmountKey); }));
    // Waits three times the scaled delay after the entry ends, so any replaced call that was still
    // queued would have shown up in applied.
    QTest::qWait(30); // a replaced call would have fired by now as well
    EXPECT_EQ(applied, QStringList{QStringLiteral("150")});
}

TEST(FFDebouncerTest, KeysAreIndependentAndCancelDropsOnlyItsOwn) {
    FastAnimations fast(0.005);
    FFDebouncer debouncer;
    QStringList ran;
    debouncer.debounce(QStringLiteral("amount"), 2000ms, [&] { ran << QStringLiteral("amount"); });
    debouncer.debounce(QStringLiteral("key"), 300ms, [&] { ran << QStringLiteral("key"); });
    debouncer.debounce(QStringLiteral("other"), 300ms, [&] { ran << QStringLiteral("other"); });
    debouncer.cancel(QStringLiteral("other"));
    EXPECT_EQ(debouncer.pendingCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return debouncer.pendingCount() == 0; }));
    // At a scale of 0.005 the delays become 10 ms and 1.5 ms; sorting makes the check independent
    // of which one fires first.
    ran.sort();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("amount"), QStringLiteral("key")}));
}

TEST(FFDebouncerTest, ACallWhoseContextWentAwayIsDroppedAndAFailingCallIsLogged) {
    FastAnimations fast(0.005);
    FFDebouncer debouncer;
    int redraws = 0;
    auto* page = new QObject;
    debouncer.debounce(
        kAmountKey, 2000ms, [&] { ++redraws; }, page);
    delete page; // the page closed while the entry was pending
    // Deleting the context ends the entry at once, without a turn of the event loop.
    EXPECT_FALSE(debouncer.isPending(kAmountKey));

    solvane::LogCapture log;
    debouncer.debounce(QStringLiteral("broken"), 300ms, [] { throw std::runtime_error("bad amount"); });
    // The throw under one key does not stop the other key, so redraws reaches 1 only through this
    // action; the one tied to the deleted page never runs.
    debouncer.debounce(QStringLiteral("after"), 300ms, [&] { ++redraws; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return debouncer.pendingCount() == 0; }));
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("bad amount")));
}

TEST(FFDebouncerTest, TheDelayFollowsTheAnimationTimeScaleAndAnActionMayDebounceAgain) {
    FastAnimations stopped(1000.0); // 300 ms -> 300 s: never within this test
    FFDebouncer debouncer;
    int runs = 0;
    debouncer.debounce(QStringLiteral("slow"), 300ms, [&] { ++runs; });
    QTest::qWait(20);
    EXPECT_TRUE(debouncer.isPending(QStringLiteral("slow")));
    EXPECT_EQ(runs, 0);
    debouncer.cancelAll();
    EXPECT_EQ(debouncer.pendingCount(), 0);

    // A scale of zero turns 300 ms into no delay.
    solvane::setAnimationTimeScale(0.0); // no delay: the next turn of the event loop
    // again refers to itself by reference, so each run can arm the same key again: runs 1 and 2
    // debounce once more, and run 3 stops the chain.
    std::function<void()> again = [&] {
        if (++runs < 3) {
            debouncer.debounce(QStringLiteral("chain"), 300ms, again);
        }
    };
    debouncer.debounce(QStringLiteral("chain"), 300ms, again);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 3; }));
    EXPECT_FALSE(debouncer.isPending(QStringLiteral("chain")));
}
