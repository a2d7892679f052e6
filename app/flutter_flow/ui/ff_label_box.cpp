/*
 * Draws one line of text over a rounded box, with fill, text colour, outline and text style looked
 * up from the current theme each time they are asked for, so every paint and size query reflects
 * the theme of that moment. The setters store a new label or look, then ask for new geometry and a
 * repaint. Palette and layout-direction events do the same. Size hints come from the label's full
 * advance width plus padding, and from the line height.
 */
#include "flutter_flow/ui/ff_label_box.h"

#include "flutter_flow/ui/ff_label.h"
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

FFLabelBox::FFLabelBox(QString label, FFLabelBoxLook look, QWidget* parent)
    : QWidget(parent)
    , label_(std::move(label))
    , look_(std::move(look)) {
    setAccessibleName(label_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FFLabelBox::setLabel(const QString& label) {
    // An unchanged label returns before the layout is asked to recompute and the box repaints.
    if (label == label_) {
        return;
    }
    label_ = label;
    setAccessibleName(label_);
    updateGeometry();
    update();
}

void FFLabelBox::setLook(FFLabelBoxLook look) {
    look_ = std::move(look);
    updateGeometry();
    update();
}

QColor FFLabelBox::fillColor() const {
    return look_.fill(*FlutterFlowTheme::of());
}

QColor FFLabelBox::labelColor() const {
    return look_.labelColor(*FlutterFlowTheme::of());
}

std::optional<BorderSide> FFLabelBox::border() const {
    // A colour with a width of zero or less still gives no outline.
    if (!look_.borderColor || look_.borderWidth <= 0) {
        return std::nullopt;
    }
    return BorderSide{(*look_.borderColor)(*FlutterFlowTheme::of()), look_.borderWidth};
}

QFont FFLabelBox::labelFont() const {
    return fontForText(look_.textStyle(*FlutterFlowTheme::of()).toFont(), label_);
}

int FFLabelBox::lineHeight() const {
    const TextStyle style = look_.textStyle(*FlutterFlowTheme::of());
    const QFontMetricsF metrics(labelFont());
    // A line-height factor counts only together with a font size. For example, size 14 at factor
    // 1.5 gives 21, and font metrics of 17 give ceil(max(17, 21)) = 21.
    if (style.lineHeight && style.fontSize) {
        return static_cast<int>(std::ceil(qMax(metrics.height(), *style.lineHeight * *style.fontSize)));
    }
    return static_cast<int>(std::ceil(metrics.height()));
}

QSize FFLabelBox::sizeHint() const {
    const QMargins pad = look_.padding.toMargins(layoutDirection());
    // The width is measured unwrapped, so a long label asks for as much room as its whole run.
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(label_);
    return {textWidth + pad.left() + pad.right(), lineHeight() + pad.top() + pad.bottom()};
}

QSize FFLabelBox::minimumSizeHint() const {
    // The label may be clipped, never the height.
    const QMargins pad = look_.padding.toMargins(layoutDirection());
    return {0, lineHeight() + pad.top() + pad.bottom()};
}

void FFLabelBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(look_.radius), fillColor(), border());
    const QMargins pad = look_.padding.toMargins(layoutDirection());
    painter.setClipRect(rect());
    // The text runs in the box's own direction (a box may be fixed left to right in an Arabic
    // screen); the painter would take the application's.
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    // Centred on one line. A label that does not fit starts after the padding of the start side
    // and is cut at the end edge, so its beginning stays readable.
    const QRect area = rect().marginsRemoved(pad);
    const int textWidth = painter.fontMetrics().horizontalAdvance(label_);
    // On overflow the rect grows by textWidth towards the end side, shifted left in right-to-left.
    // The text is then aligned to the start side, so only its end passes the widget's clip. For
    // example, a 150-wide text in a 100-wide area is laid out in a 250-wide rect.
    if (textWidth > area.width()) {
        painter.drawText(area.adjusted(0, 0, textWidth, 0)
                             .translated(layoutDirection() == Qt::RightToLeft ? -textWidth : 0, 0),
                         Qt::AlignVCenter | Qt::AlignAbsolute |
                             (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                             Qt::TextSingleLine,
                         label_);
        return;
    }
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, label_);
}

bool FFLabelBox::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    // Padding margins depend on the direction, and colours are read at paint time, so these events
    // recompute both.
    case QEvent::LayoutDirectionChange:
        updateGeometry();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
