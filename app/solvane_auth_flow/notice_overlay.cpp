#include "solvane_auth_flow/notice_overlay.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/ui/ff_progress_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

NoticeOverlay::NoticeOverlay(QWidget* window)
    : QWidget(window)
    , m_spinner(new FFCircularProgressIndicator(QColor(), this))
    , m_label(new QLabel(this))
    , m_timer(new QTimer(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("noticeOverlay"));
    setStyleSheet(QStringLiteral("#noticeOverlay { background: #323232; border-radius: 4px; }"
                                 "QLabel { color: white; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label->setWordWrap(true);
    m_spinner->setFixedSize(36, 36);
    layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    layout->addWidget(m_label);
    m_spinner->hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NoticeOverlay::dismissCurrent);
    if (window) {
        window->installEventFilter(this);
    }
    hide();
    solvane::setNoticeSink(this);
}

NoticeOverlay::~NoticeOverlay() {
    if (solvane::noticeSink() == this) {
        solvane::setNoticeSink(nullptr);
    }
}

void NoticeOverlay::showNotice(const QString& text, std::chrono::milliseconds duration) {
    present(text, duration, false);
}

void NoticeOverlay::showLoadingNotice(const QString& text, std::chrono::milliseconds duration,
                                      const QColor& spinnerColor) {
    m_spinner->setColor(spinnerColor.isValid() ? spinnerColor : FlutterFlowTheme::of()->primary());
    present(text, duration, true);
}

void NoticeOverlay::present(const QString& text, std::chrono::milliseconds duration, bool spinner) {
    m_label->setText(text);
    // With the spinner: 16 px before it, 10 px between it and the text.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    layout->setContentsMargins(spinner ? 16 : 0, 0, 0, 0);
    m_label->setContentsMargins(spinner ? 10 : 16, 10, 16, 10);
    m_spinner->setVisible(spinner);
    place();
    show();
    raise();
    m_timer->start(duration);
}

void NoticeOverlay::dismissCurrent() {
    m_timer->stop();
    m_label->clear();
    m_spinner->hide();
    hide();
}

bool NoticeOverlay::showsSpinner() const {
    return isVisible() && !m_spinner->isHidden();
}

QColor NoticeOverlay::spinnerColor() const {
    return m_spinner->color();
}

QString NoticeOverlay::currentText() const {
    return isVisible() ? m_label->text() : QString();
}

bool NoticeOverlay::eventFilter(QObject* watched, QEvent* event) {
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
    const int width = qMin(window->width() - 32, 560) - (m_spinner->isHidden() ? 0 : 16 + m_spinner->width());
    m_label->setFixedWidth(qMax(width, 120));
    adjustSize();
    move((window->width() - this->width()) / 2, window->height() - height() - 16);
}
