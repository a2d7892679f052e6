/*
 * Draws a turning arc: while the widget is shown, a timer adds one to a step counter every 16 ms,
 * wrapping at 90, and asks for a repaint, and each paint derives the arc's start angle and length
 * from that step.
 */
#include "flutter_flow/ui/circular_spinner.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kStroke = 4;
constexpr int kFrameMs = 16;
constexpr int kStepsPerTurn = 90; // about 1.4 s per turn
} // namespace

CircularSpinner::CircularSpinner(QWidget* parent)
    : QWidget(parent)
    , m_color(palette().color(QPalette::Highlight))
    , m_timer(new QTimer(this)) {
    setFixedSize(sizeHint());
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kStepsPerTurn;
        update();
    });
}

void CircularSpinner::setColor(const QColor& color) {
    m_color = color;
    update();
}

bool CircularSpinner::isAnimating() const {
    return m_timer->isActive();
}

void CircularSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, kStroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // Inset by half the stroke, so the 4-pixel pen stays inside the widget.
    const QRectF area = QRectF(rect()).adjusted(kStroke / 2.0, kStroke / 2.0, -kStroke / 2.0, -kStroke / 2.0);
    // The arc turns and breathes between a quarter and three quarters of the circle.
    const double phase = static_cast<double>(m_step) / kStepsPerTurn;
    // Qt angles are in sixteenths of a degree, and a negative start turns clockwise. At step 45,
    // phase is 0.5, start is -2880 (-180°), breathe is 1 and the span is 270°.
    const int start = static_cast<int>(-phase * 360.0 * 16.0);
    const double breathe = 0.5 - 0.5 * std::cos(phase * 2.0 * 3.14159265358979);
    const int span = static_cast<int>((90.0 + 180.0 * breathe) * 16.0);
    painter.drawArc(area, start, span);
}

// Showing the widget starts the timer and hiding it stops it.
void CircularSpinner::showEvent(QShowEvent* event) {
    m_timer->start();
    QWidget::showEvent(event);
}

void CircularSpinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}
