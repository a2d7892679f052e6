/*
 * Implements the notice overlay. display shows a notice at once, or queues it while another is up.
 * present fills the label and spinner, sets the margins and size, shows and raises the overlay,
 * starts the single-shot timer and announces an alert. The timeout calls dismissCurrent, which
 * clears and hides the overlay and hands the next queued notice to present. Colours come from the
 * notice's NoticeColors and are resolved again at each paint and each theme change. The parent
 * window's resizes, seen through the event filter, and layout direction changes place it again,
 * centred near the bottom.
 */
#include "solvane_auth_flow/notice_overlay.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

namespace {

// With the spinner: 16 px before it, 10 px between it and the text; margins by side of reading,
// since Qt's layouts and labels do not mirror margins.
void placeSpinnerAndText(QWidget* overlay, QLabel* label, bool spinner) {
    const Qt::LayoutDirection direction = overlay->layoutDirection();
    // Without a spinner, the layout margin is 0 and the label keeps 16 px on its start side. With
    // one, there are 16 px before the spinner and a 10 px label margin. fromSTEB resolves start
    // and end against the direction, so in right-to-left layouts the 16 px lie on the right.
    overlay->layout()->setContentsMargins(
        EdgeInsets::fromSTEB(spinner ? 16 : 0, 0, 0, 0).toMargins(direction));
    label->setContentsMargins(EdgeInsets::fromSTEB(spinner ? 10 : 16, 10, 16, 10).toMargins(direction));
}

} // namespace

NoticeOverlay::NoticeOverlay(QWidget* window)
    : QWidget(window)
    , m_spinner(new FFCircularProgressIndicator(QColor(), this))
    , m_label(new FFLabel([](const FlutterFlowTheme& theme) { return theme.bodyMedium(); }, {}, this))
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("noticeOverlay"));
    // A notice informs; it takes no taps, so a tap on it reaches what lies beneath (the page,
    // or the barrier of an open dialog).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Marks the overlay to stay above the layers that the window hosts.
    setProperty(kAboveLayersProperty, true);
    setFFAccessibleRole(this, QAccessible::Notification);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label->setObjectName(QStringLiteral("noticeText"));
    m_label->setWordWrap(true);
    // In the colours of the notice shown.
    m_label->setRole([](const FlutterFlowTheme& theme) { return theme.bodyMedium(); },
                     [this](const FlutterFlowTheme&) { return m_colors.resolved().foreground; });
    m_spinner->setFixedSize(36, 36);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_label);
    m_spinner->hide();
    // Single-shot: each notice gets one timeout, which present starts again for every notice.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NoticeOverlay::dismissCurrent);
    // Without a window nothing is hosted or watched, and place only sizes the overlay.
    if (window) {
        window->setProperty(kLayerHostProperty, true);
        window->installEventFilter(this);
    }
    hide();
    solvane::onThemeChange(this, [this] { applyColors(); });
    // The overlay registers as the notice sink last, after its widgets exist, so a notice sent at
    // once can be displayed.
    solvane::setNoticeSink(this);
}

// The sink is cleared only if it is still this overlay, so a newer overlay that took over stays
// registered.
NoticeOverlay::~NoticeOverlay() {
    if (solvane::noticeSink() == this) {
        solvane::setNoticeSink(nullptr);
    }
}

void NoticeOverlay::display(const solvane::Notice& notice) {
    // m_showing, not visibility, decides whether to queue. dismissCurrent clears it before the
    // next notice is presented.
    if (m_showing) {
        queue_.push_back(notice);
        return;
    }
    present(notice);
}

void NoticeOverlay::present(const solvane::Notice& notice) {
    m_showing = true;
    m_colors = notice.colors;
    m_label->setText(notice.text);
    setAccessibleName(notice.text);
    if (notice.spinner) {
        // An invalid spinner colour falls back to the theme's primary colour.
        m_spinner->setColor(notice.spinnerColor.isValid() ? notice.spinnerColor
                                                          : FlutterFlowTheme::of()->primary());
    }
    m_spinner->setVisible(notice.spinner);
    placeSpinnerAndText(this, m_label, notice.spinner);
    applyColors();
    // place runs after the spinner's visibility is set, because the label width depends on whether
    // the spinner is shown.
    place();
    show();
    raise();
    m_timer->start(solvane::scaledMilliseconds(notice.duration));
    QAccessibleEvent shown(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&shown);
    emit noticeShown(notice.text);
}

void NoticeOverlay::dismissCurrent() {
    // Stopping the timer means an early dismissal leaves no pending timeout.
    m_timer->stop();
    m_showing = false;
    m_label->clear();
    setAccessibleName(QString());
    m_spinner->hide();
    hide();
    // The queue drains one notice at a time: showNext presents the front notice, and present sets
    // m_showing again.
    showNext();
}

void NoticeOverlay::showNext() {
    if (queue_.empty()) {
        return;
    }
    // The front notice is copied before pop_front; a reference would dangle after the pop.
    const solvane::Notice next = queue_.front();
    queue_.pop_front();
    present(next);
}

void NoticeOverlay::applyColors() {
    // Read from the theme each time, so a theme change while the notice shows recolours it.
    m_label->refresh();
    update();
}

solvane::NoticeColors::Resolved NoticeOverlay::currentColors() const {
    return m_colors.resolved();
}

bool NoticeOverlay::showsSpinner() const {
    // isHidden checks the spinner's own flag; isVisible limits the answer to a notice that is on
    // screen.
    return isVisible() && !m_spinner->isHidden();
}

QColor NoticeOverlay::spinnerColor() const {
    return m_spinner->color();
}

QString NoticeOverlay::currentText() const {
    return isVisible() ? m_label->text() : QString();
}

void NoticeOverlay::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The background comes from the current notice's colours, resolved at paint time.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(4), m_colors.resolved().background,
                    std::nullopt);
}

void NoticeOverlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Margins are recomputed because fromSTEB maps start and end by direction. The overlay is
        // placed again only while it is shown.
        placeSpinnerAndText(this, m_label, !m_spinner->isHidden());
        if (isVisible()) {
            place();
        }
    }
    QWidget::changeEvent(event);
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's resizes matter, and only while a notice is visible.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void NoticeOverlay::place() {
    QWidget* window = parentWidget();
    if (!window) {
        adjustSize();
        return;
    }
    // The label width is the window width less 32, capped at 560, less 16 plus the spinner's width
    // when the spinner shows, and at least 120. For example, a 400 px window with the spinner
    // gives min(368, 560) − (16 + 36) = 316.
    const int width = qMin(window->width() - 32, 560) - (m_spinner->isHidden() ? 0 : 16 + m_spinner->width());
    m_label->setFixedWidth(qMax(width, 120));
    adjustSize();
    // The overlay is centred horizontally, 16 px above the window's bottom edge.
    move((window->width() - this->width()) / 2, window->height() - height() - 16);
}
