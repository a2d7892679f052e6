#pragma once
// Finding the parts of an answer window the way a person or a screen reader does.

#include "components/prompt_window/prompt_window_widget.h"
#include "flutter_flow/ui/ff_tap_area.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

inline FFTapArea* tapAreaNamed(QWidget& root, const QString& name) {
    for (FFTapArea* area : root.findChildren<FFTapArea*>()) {
        if (area->accessibleName() == name) {
            return area;
        }
    }
    ADD_FAILURE() << "no tap area named " << name.toStdString();
    return nullptr;
}

inline void tap(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline FFButtonWidget* copyButton(QWidget& root) {
    auto* button = root.findChild<FFButtonWidget*>(QStringLiteral("vebum96i"));
    EXPECT_NE(button, nullptr);
    return button;
}

// The visible texts of the labels below the root, in widget order.
inline QStringList visibleLabelTexts(QWidget& root) {
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root)) {
            texts.append(label->text());
        }
    }
    return texts;
}
