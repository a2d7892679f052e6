#pragma once
// The on/off switch of the settings cards and the workspace's privacy switch: a rounded track
// with a thumb that slides between the ends. It is a checkable button, so Space toggles it and
// assistive technology reads it as a checkable button with its name and state.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QAbstractButton>

class QVariantAnimation;

class FFSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit FFSwitch(QWidget* parent = nullptr);

    // Track colour while on (the theme's primary colour unless set).
    void setActiveColor(FFThemeColor color);
    QColor trackColor() const;
    QColor thumbColor() const;
    // Where the thumb is drawn: 0 at the start end (off), 1 at the far end (on).
    double thumbPosition() const { return position_; }
    bool isAnimating() const;

    QSize sizeHint() const override { return {48, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void animateTo(double target);

    FFThemeColor activeColor_;
    double position_ = 0;
    QVariantAnimation* slide_;
};
