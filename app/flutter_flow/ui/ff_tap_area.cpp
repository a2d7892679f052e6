#include "flutter_flow/ui/ff_tap_area.h"

#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_focus.h"

#include <QKeyEvent>
#include <QVBoxLayout>

FFTapArea::FFTapArea(QWidget* content, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , onTap_(std::move(onTap)) {
    ensureFFAccessibility();
    ensureFocusTracking();
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Drawn over the content: a content that fills the area (a filled box, a card) would hide a
    // ring drawn underneath it.
    FFFocusRing::attach(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setContent(content);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) {
            // A copy: the handler may replace the area's handler or delete the area.
            auto handler = onTap_;
            handler();
        }
    });
}

void FFTapArea::setContent(QWidget* content) {
    if (content_ == content) {
        return;
    }
    delete content_;
    content_ = content;
    if (content_) {
        // Content that cannot grow to the area (an icon of a fixed size) stands in its middle, so
        // it is where the area is in either reading direction; other content fills the area.
        const QSizePolicy policy = content_->sizePolicy();
        const bool fixed =
            policy.horizontalPolicy() == QSizePolicy::Fixed && policy.verticalPolicy() == QSizePolicy::Fixed;
        static_cast<QBoxLayout*>(layout())->addWidget(content_, 0, fixed ? Qt::AlignCenter : Qt::Alignment());
    }
    updateGeometry();
}

void FFTapArea::setOnTap(std::function<void()> onTap) {
    onTap_ = std::move(onTap);
}

void FFTapArea::setOnTapAsync(FFAsyncCallback onTap) {
    onTap_ = [onTap = std::move(onTap)] {
        if (onTap) {
            solvane::startGuarded(QStringLiteral("Tap"), onTap());
        }
    };
}

void FFTapArea::setFocusable(bool focusable) {
    setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
}

QSize FFTapArea::sizeHint() const {
    return layout()->sizeHint();
}

QSize FFTapArea::minimumSizeHint() const {
    return layout()->minimumSize();
}

void FFTapArea::setExclusive(bool exclusive) {
    exclusive_ = exclusive;
}

void FFTapArea::setFocusRingRadius(double radius) {
    FFFocusRing::attach(this, radius);
}

void FFTapArea::paintEvent(QPaintEvent*) {
    // Nothing of its own: the content is the look, and a tap shows no effect. Focus moved here
    // with the keyboard is the one state drawn (FFFocusRing, over the content).
}

void FFTapArea::keyPressEvent(QKeyEvent* event) {
    // Enter as well as Space (QAbstractButton knows only Space).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
