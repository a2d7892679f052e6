#pragma once
// A box with rounded corners, a fill and an optional outline, all by theme role, holding
// whatever layout the screen gives it.

#include "flutter_flow/ui/ff_theme_roles.h"

#include <QWidget>

class FFPanel : public QWidget {
    Q_OBJECT
public:
    explicit FFPanel(FFThemeColor fill, double radius = 12, QWidget* parent = nullptr);

    void setFill(FFThemeColor fill);
    // No outline when `color` is empty or `width` is 0.
    void setBorder(FFThemeColor color, double width = 1);
    void setRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    FFThemeColor fill_;
    FFThemeColor border_;
    double borderWidth_ = 0;
    double radius_;
};
