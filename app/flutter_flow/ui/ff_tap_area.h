#pragma once
// A plain tap area: icons, rows, back arrows and button-look components that a screen makes
// tappable. Unlike FFButtonWidget it has no busy guard (every tap runs the handler) and shows no
// hover or press effect. Assistive technology reads it as a button with the name the screen
// gives; when focusable, Space and Enter tap it too.
//
// A checkable tap area shows a state the screen keeps (a star, a chosen option): every way of
// acting on it (click, Space or Enter, the press or toggle action of assistive technology) runs
// the handler, and only the screen changes the checked state, with setChecked from what it
// stored. The area never flips it on its own, so it cannot read checked while nothing was stored.

#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAbstractButton>

#include <functional>

class FFTapArea : public QAbstractButton {
    Q_OBJECT
public:
    // `content` (may be null) is taken over and fills the area. The area can be reached with
    // Tab unless setFocusable(false); a mouse click never moves the focus to it.
    explicit FFTapArea(QWidget* content = nullptr, std::function<void()> onTap = {},
                       QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setOnTap(std::function<void()> onTap);
    // An asynchronous handler: every tap starts one run (earlier runs are not waited for); an
    // error is logged as "Tap: ...".
    void setOnTapAsync(FFAsyncCallback onTap);
    // The name assistive technology reads (the visible text of the content, or what an icon means).
    void setName(const QString& name) { setAccessibleName(name); }
    void setFocusable(bool focusable);
    // How a checkable area reads: a check box (one of several that can all be chosen, a star),
    // or, when exclusive, a radio button (one choice among its siblings: a package, a period,
    // a filter). Screen readers speak the checked state only for these roles, never for a
    // plain button. It only sets the role (before the area is first shown): the screen still
    // sets every area's checked state.
    void setExclusive(bool exclusive);
    bool isExclusive() const { return exclusive_; }
    // The corners of the keyboard focus ring (4 unless set), to follow a rounded content.
    void setFocusRingRadius(double radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void nextCheckState() override {}

private:
    QWidget* content_ = nullptr;
    std::function<void()> onTap_;
    bool exclusive_ = false;
};
