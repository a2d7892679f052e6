/*
 * Draws and animates an on/off switch: a checkable button whose thumb position (0 to 1) slides
 * with a QVariantAnimation when the user toggles it and jumps there when code sets the state.
 * nextCheckState starts the slide through animateTo, and checkStateSet stops it and places the
 * thumb; each animation step stores the position and repaints. Colours come from the theme at
 * paint time, so a palette change only asks for a repaint.
 */
#include "flutter_flow/ui/ff_switch.h"

#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_focus.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
// The slide time before scaling; the thumb keeps kThumbMargin pixels from the track on every side.
constexpr auto kSlideDuration = 150ms;
constexpr double kThumbMargin = 3;
} // namespace

FFSwitch::FFSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , slide_(new QVariantAnimation(this)) {
    ensureFocusTracking();
    FFFocusRing::attach(this, 14);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
}

void FFSwitch::setActiveColor(FFThemeColor color) {
    activeColor_ = std::move(color);
    update();
}

QColor FFSwitch::trackColor() const {
    const auto theme = FlutterFlowTheme::of();
    if (!isChecked()) {
        return theme->accent3();
    }
    // An empty activeColor_ falls back to the theme's primary colour; the off state always uses
    // accent3.
    return activeColor_ ? activeColor_(*theme) : theme->primary();
}

QColor FFSwitch::thumbColor() const {
    return FlutterFlowTheme::of()->tertiary();
}

bool FFSwitch::isAnimating() const {
    return slide_->state() == QAbstractAnimation::Running;
}

void FFSwitch::checkStateSet() {
    // Set from code (a page restoring its stored value): no slide, the thumb is simply there.
    slide_->stop();
    position_ = isChecked() ? 1.0 : 0.0;
    update();
}

void FFSwitch::nextCheckState() {
    QAbstractButton::nextCheckState();
    animateTo(isChecked() ? 1.0 : 0.0);
}

// Starts from the current position_, so a toggle during a slide reverses from where the thumb is.
// A scaled duration of zero or less, or a hidden switch, moves the thumb straight to the target.
void FFSwitch::animateTo(double target) {
    slide_->stop();
    const int ms = solvane::scaledMilliseconds(kSlideDuration);
    if (ms <= 0 || !isVisible()) {
        position_ = target;
        update();
        return;
    }
    slide_->setStartValue(position_);
    slide_->setEndValue(target);
    slide_->setDuration(ms);
    slide_->start();
}

bool FFSwitch::event(QEvent* event) {
    // Colours are read from the theme when painting; a theme switch only needs a repaint.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    return QAbstractButton::event(event);
}

void FFSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor trackFill = trackColor();
    if (!isEnabled()) {
        trackFill.setAlphaF(0.4);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, radius, radius);

    // At the 48 x 28 size hint the track is 46 x 26, the thumb is 26 - 6 = 20 across, and its
    // travel is 46 - 6 - 20 = 20, so position 0.5 puts the thumb 10 px along.
    const double thumb = track.height() - 2 * kThumbMargin;
    const double travel = track.width() - 2 * kThumbMargin - thumb;
    // The "on" end is the far end of the reading direction.
    const double offset =
        layoutDirection() == Qt::RightToLeft ? travel * (1.0 - position_) : travel * position_;
    const QRectF thumbRect(track.left() + kThumbMargin + offset, track.top() + kThumbMargin, thumb, thumb);
    painter.setBrush(thumbColor());
    painter.drawEllipse(thumbRect);
}
