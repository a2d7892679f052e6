#pragma once
// Small helpers shared by the control tests.

#include "flutter_flow/nav/animation_timing.h"

#include <QAccessible>
#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

inline QAccessibleInterface* accessibleOf(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(iface, nullptr);
    return iface;
}

// Shows a top-level widget and makes it active, so that focus and Tab work.
inline void showActive(QWidget& window, QSize size = {400, 300}) {
    window.resize(size);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Animations of the controls run at a tenth of their time while a test holds this.
class FastAnimations {
public:
    explicit FastAnimations(double factor = 0.1)
        : saved_(solvane::animationTimeScale()) {
        solvane::setAnimationTimeScale(factor);
    }
    ~FastAnimations() { solvane::setAnimationTimeScale(saved_); }

private:
    double saved_;
};
