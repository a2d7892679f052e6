#include "solvane_auth_flow/notice_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

NoticeOverlay::NoticeOverlay(QWidget* window)
    : QWidget(window)
    , m_label(new QLabel(this))
    , m_timer(new QTimer(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("noticeOverlay"));
    setStyleSheet(QStringLiteral("#noticeOverlay { background: #323232; border-radius: 4px; }"
                                 "QLabel { color: white; padding: 10px 16px; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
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
    m_label->setText(text);
    place();
    show();
    raise();
    m_timer->start(duration);
}

void NoticeOverlay::dismissCurrent() {
    m_timer->stop();
    m_label->clear();
    hide();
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
    const int width = qMin(window->width() - 32, 560);
    m_label->setFixedWidth(qMax(width, 120));
    adjustSize();
    move((window->width() - this->width()) / 2, window->height() - height() - 16);
}
