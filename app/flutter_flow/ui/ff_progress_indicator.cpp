/*
 * Draws a spinning arc driven by an endlessly looping QVariantAnimation from 0 to 1 that repaints
 * on every value. It runs only while shown and not frozen. FFSpinnerPage centres a 50 by 50
 * indicator in the theme's primary colour and names itself as loading for screen readers.
 */
#include "flutter_flow/ui/ff_progress_indicator.h"

#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_theme_roles.h"

#include "flutter_flow/flutter_flow_theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

FFCircularProgressIndicator::FFCircularProgressIndicator(QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
    , turn_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    turn_->setStartValue(0.0);
    turn_->setEndValue(1.0);
    turn_->setDuration(1333); // one turn of the arc
    // A loop count of -1 repeats until stopped.
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void FFCircularProgressIndicator::setColor(const QColor& color) {
    color_ = color;
    update();
}

void FFCircularProgressIndicator::freezeAt(double phase) {
    frozen_ = true;
    turn_->stop();
    // A phase of 0.5 sets the time to 666 ms; the frozen flag stops showEvent from starting it
    // again.
    turn_->setCurrentTime(static_cast<int>(std::clamp(phase, 0.0, 1.0) * turn_->duration()));
    update();
}

bool FFCircularProgressIndicator::isTurning() const {
    return turn_->state() == QAbstractAnimation::Running;
}

void FFCircularProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = 4.0;
    // Keeps half the stroke inside each edge: a 50 by 50 widget gives a 46 pixel circle at (2, 2).
    const double side = std::min(width(), height()) - stroke;
    if (side <= 0) {
        return;
    }
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    const double t = turn_->currentValue().toDouble();
    // The arc grows and shrinks while it turns.
    const double sweep = 30.0 + 240.0 * (0.5 - 0.5 * std::cos(t * 2.0 * M_PI));
    const double start = -360.0 * t * 2.0;
    QPen pen(color_, stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
}

void FFCircularProgressIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!frozen_) {
        turn_->start();
    }
}

void FFCircularProgressIndicator::hideEvent(QHideEvent* event) {
    // Stopping on hide keeps the animation from repainting a widget no one sees; showEvent starts
    // it again.
    turn_->stop();
    QWidget::hideEvent(event);
}

FFSpinnerPage::FFSpinnerPage(QWidget* parent)
    : QWidget(parent)
    , indicator_(new FFCircularProgressIndicator(FlutterFlowTheme::of()->primary(), this)) {
    indicator_->setFixedSize(50, 50);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(indicator_, 0, 0, Qt::AlignCenter);
    // The page that stands in while the program starts or a page loads says so to a screen reader.
    solvane::onLanguageChange(this, [this] { setFFPageName(this, toolkitText(FFToolkitText::loading)); });
}
