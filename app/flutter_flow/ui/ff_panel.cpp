/*
 * Paints a rounded box whose fill and outline colours are looked up from the current theme at
 * every paint. A theme change therefore needs only a repaint, which the theme-change event
 * triggers.
 */
#include "flutter_flow/ui/ff_panel.h"

#include "flutter_flow/ui/ff_live_settings.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

FFPanel::FFPanel(FFThemeColor fill, double radius, QWidget* parent)
    : QWidget(parent)
    , fill_(std::move(fill))
    , radius_(radius) {}

void FFPanel::setFill(FFThemeColor fill) {
    fill_ = std::move(fill);
    update();
}

void FFPanel::setBorder(FFThemeColor color, double width) {
    border_ = std::move(color);
    borderWidth_ = width;
    update();
}

void FFPanel::setRadius(double radius) {
    radius_ = radius;
    update();
}

bool FFPanel::event(QEvent* event) {
    if (event->type() == solvane::themeChangeEventType()) {
        update();
    }
    return QWidget::event(event);
}

void FFPanel::paintEvent(QPaintEvent*) {
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool outlined = border_ && borderWidth_ > 0;
    // The pen is centred on the path, so the box is shrunk by half the width to keep the outline
    // inside the widget: width 2 insets 1 pixel on each side.
    const double inset = outlined ? borderWidth_ / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    if (fill_) {
        painter.fillPath(path, fill_(*theme));
    }
    if (outlined) {
        painter.setPen(QPen(border_(*theme), borderWidth_));
        painter.drawPath(path);
    }
}
