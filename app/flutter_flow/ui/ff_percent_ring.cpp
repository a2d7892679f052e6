/*
 * A progress bar that paints itself as a ring. The accessible value is the whole percent kept in
 * QProgressBar, while percent_ holds the fraction and shown_ the fraction actually drawn. A
 * QVariantAnimation moves shown_ from 0 to percent_ on the first show and repaints on each frame.
 */
#include "flutter_flow/ui/ff_percent_ring.h"

#include "flutter_flow/nav/animation_timing.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

FFPercentRing::FFPercentRing(QWidget* parent)
    : QProgressBar(parent)
    , fill_(new QVariantAnimation(this)) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fill_->setEasingCurve(QEasingCurve::Linear);
    connect(fill_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

void FFPercentRing::setPercent(double percent) {
    percent_ = std::clamp(percent, 0.0, 1.0);
    // Rounded to whole percent: 0.426 sets 43, which text() reads as "43%".
    setValue(static_cast<int>(std::lround(percent_ * 100)));
    // Before the first show, shown_ stays 0 so the animation can start from empty. After it, a new
    // fraction is drawn at once, and while the animation runs it is retargeted to end there.
    if (played_ && !isAnimating()) {
        shown_ = percent_;
    } else if (isAnimating()) {
        fill_->setEndValue(percent_);
    }
    update();
}

void FFPercentRing::setRadius(double radius) {
    radius_ = radius;
    updateGeometry();
    update();
}

void FFPercentRing::setLineWidth(double width) {
    lineWidth_ = width;
    updateGeometry();
    update();
}

void FFPercentRing::setCenterText(const QString& text) {
    centerText_ = text;
    update();
}

void FFPercentRing::setCenterTextStyle(FFThemeTextStyle style) {
    centerStyle_ = std::move(style);
    update();
}

void FFPercentRing::setProgressColor(FFThemeColor color) {
    progressColor_ = std::move(color);
    update();
}

void FFPercentRing::setBackgroundColor(FFThemeColor color) {
    backgroundColor_ = std::move(color);
    update();
}

bool FFPercentRing::isAnimating() const {
    return fill_->state() == QAbstractAnimation::Running;
}

QString FFPercentRing::text() const {
    return QStringLiteral("%1%").arg(value());
}

QSize FFPercentRing::sizeHint() const {
    // The ring is drawn on the circle of `radius`; the stroke lies half outside it.
    const int side = static_cast<int>(std::ceil(2 * radius_ + lineWidth_));
    return {side, side};
}

void FFPercentRing::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    if (played_) {
        return;
    }
    played_ = true;
    const int ms = solvane::scaledMilliseconds(duration_);
    // A duration scaled to zero or less draws the full fraction at once, without animating.
    if (ms <= 0) {
        shown_ = percent_;
        return;
    }
    fill_->setStartValue(0.0);
    fill_->setEndValue(percent_);
    fill_->setDuration(ms);
    fill_->start();
}

bool FFPercentRing::event(QEvent* event) {
    // The colours come from the theme and the arc's direction from the layout direction, and both
    // are read at paint time, so these changes need only a repaint.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        update();
    }
    return QProgressBar::event(event);
}

void FFPercentRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto theme = FlutterFlowTheme::of();
    const QPointF centre = QRectF(rect()).center();
    const QRectF circle(centre.x() - radius_, centre.y() - radius_, 2 * radius_, 2 * radius_);

    QPen back(backgroundColor_ ? backgroundColor_(*theme) : theme->alternate(), lineWidth_);
    back.setCapStyle(Qt::FlatCap);
    painter.setPen(back);
    painter.drawEllipse(circle);

    if (shown_ > 0) {
        QPen arc(progressColor_ ? progressColor_(*theme) : theme->primary(), lineWidth_);
        // Flat caps end the stroke exactly at the arc's angles.
        arc.setCapStyle(Qt::FlatCap);
        painter.setPen(arc);
        // From the top, clockwise; counter-clockwise in right-to-left layouts, as the text runs.
        const int span = static_cast<int>(std::lround(shown_ * 360 * 16));
        painter.drawArc(circle, 90 * 16, layoutDirection() == Qt::RightToLeft ? span : -span);
    }

    if (!centerText_.isEmpty()) {
        const TextStyle style = centerStyle_ ? centerStyle_(*theme) : theme->headlineSmall();
        painter.setFont(style.toFont());
        painter.setPen(style.color.value_or(theme->primaryText()));
        painter.drawText(circle, Qt::AlignCenter, centerText_);
    }
}
