#include "flutter_flow/ui/ff_layer.h"

#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/nav/ff_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

QPointF FFAlignmentDirectional::pointIn(const QRectF& rect, Qt::LayoutDirection direction) const {
    const double along = direction == Qt::RightToLeft ? -x : x;
    return {rect.x() + (1 + along) / 2 * rect.width(), rect.y() + (1 + y) / 2 * rect.height()};
}

// The frame holding the content. A tap on it (outside any control) takes the keyboard focus
// off the fields and stays inside the layer; it never counts as a tap outside.
class FFLayerFrame : public QWidget {
public:
    explicit FFLayerFrame(QWidget* parent)
        : QWidget(parent) {
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        setFocus(Qt::MouseFocusReason);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

namespace {

constexpr const char* kSequenceProperty = "ffLayerSequence";

quint64 nextSequence() {
    static quint64 sequence = 0;
    return ++sequence;
}

// The router page host a widget lives on, if any.
QWidget* pageHostOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(kPageKeyProperty).isValid()) {
            return w;
        }
    }
    return nullptr;
}

bool isInside(const QWidget* widget, const QWidget* ancestor) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

FFLayer::FFLayer(QWidget* window, QWidget* content, FFLayerOptions options)
    : QWidget(window)
    , options_(std::move(options))
    , frame_(new FFLayerFrame(this))
    , content_(content) {
    sequence_ = nextSequence();
    setProperty(kSequenceProperty, sequence_);
    setObjectName(QStringLiteral("ffLayer"));
    setFocusPolicy(Qt::NoFocus);
    promise_.start();
    future_ = promise_.future();

    frame_->setObjectName(QStringLiteral("ffLayerFrame"));
    setFFAccessibleRole(frame_, options_.role, true);
    frame_->setAccessibleName(options_.title);
    auto* layout = new QVBoxLayout(frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_) {
        content_->setParent(frame_);
        layout->addWidget(content_);
        content_->show();
    }
    frame_->installEventFilter(this);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

FFLayer::~FFLayer() {
    if (!dismissed_) {
        dismissed_ = true;
        promise_.addResult(QVariant());
        promise_.finish();
    }
}

FFLayer* FFLayer::open(QWidget* context, QWidget* content, FFLayerOptions options) {
    QWidget* window = hostOf(context);
    if (!window) {
        delete content;
        return nullptr;
    }
    auto* layer = new FFLayer(window, content, std::move(options));
    layer->watchOwner(context);
    // A page that is no longer the router's top one (an asynchronous step finishing after
    // another page came) cannot open anything over the page the user now sees.
    if (layer->ownerPage_) {
        auto* router = qobject_cast<FFRouter*>(layer->ownerPage_->parentWidget());
        if (router && !isInside(router->currentPage(), layer->ownerPage_)) {
            layer->dismiss();
            return layer;
        }
    }
    layer->focusBefore_ = window->window()->focusWidget();
    layer->place();
    layer->show();
    restack(window);
    layer->focusFirst();
    return layer;
}

void FFLayer::watchOwner(QWidget* context) {
    // Opened from inside another layer: it belongs to that layer's page and closes with it.
    if (FFLayer* parentLayer = FFLayer::of(context)) {
        ownerPage_ = parentLayer->ownerPage_;
        connect(parentLayer, &FFLayer::dismissed, this, [this] { dismiss(); });
    } else {
        ownerPage_ = pageHostOf(context);
    }
    // Closed once the destruction of what it belongs to is over: inside it, that object and the
    // widgets around it that go with it stand only in part, and closing calls back into them (the
    // layer's answer and its content's hiding reach the opener's slots).
    const auto dismissWhenGone = [this] {
        QMetaObject::invokeMethod(
            this, [this] { dismiss(); }, Qt::QueuedConnection);
    };
    connect(context, &QObject::destroyed, this, dismissWhenGone);
    if (options_.anchor && options_.anchor != context) {
        connect(options_.anchor, &QObject::destroyed, this, dismissWhenGone);
    }
    if (ownerPage_) {
        connect(ownerPage_, &QObject::destroyed, this, dismissWhenGone);
        // Another page on top of ours, or ours leaving the router: the layer goes with it.
        connect(&routeObserver(), &FFRouteObserver::didPush, this, [this](QWidget*, QWidget* covered) {
            if (covered && covered == ownerPage_) {
                dismiss();
            }
        });
        connect(&routeObserver(), &FFRouteObserver::didPop, this, [this](QWidget* popped, QWidget*) {
            if (popped && popped == ownerPage_) {
                dismiss();
            }
        });
    }
}

QWidget* FFLayer::hostOf(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kLayerHostProperty).toBool()) {
            return w;
        }
    }
    return context ? context->window() : nullptr;
}

FFLayer* FFLayer::of(const QWidget* inside) {
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (auto* layer = qobject_cast<FFLayer*>(const_cast<QWidget*>(w))) {
            return layer;
        }
    }
    return nullptr;
}

bool FFLayer::closeOf(const QWidget* inside, const QVariant& answer) {
    FFLayer* layer = of(inside);
    if (!layer) {
        return false;
    }
    layer->dismiss(answer);
    return true;
}

QList<FFLayer*> FFLayer::openLayers(const QWidget* window) {
    QList<FFLayer*> layers;
    if (!window) {
        return layers;
    }
    for (FFLayer* layer : window->findChildren<FFLayer*>(Qt::FindDirectChildrenOnly)) {
        if (!layer->dismissed_) {
            layers.append(layer);
        }
    }
    std::sort(layers.begin(), layers.end(),
              [](FFLayer* a, FFLayer* b) { return a->sequence_ < b->sequence_; });
    return layers;
}

QWidget* FFLayer::frame() const {
    return frame_;
}

void FFLayer::dismiss(const QVariant& answer) {
    if (dismissed_) {
        return;
    }
    dismissed_ = true;
    // Focus goes back to where it was before the layer opened, while that still exists and
    // is not inside this layer.
    if (focusBefore_ && !isInside(focusBefore_, this) && focusBefore_->isVisible()) {
        focusBefore_->setFocus(Qt::OtherFocusReason);
    }
    hide();
    promise_.addResult(answer);
    promise_.finish();
    emit dismissed(answer);
    deleteLater();
}

void FFLayer::restack(QWidget* window) {
    for (FFLayer* layer : openLayers(window)) {
        layer->raise();
    }
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->property(kAboveLayersProperty).toBool()) {
            widget->raise();
        }
    }
}

void FFLayer::focusFirst() {
    QWidget* first = nullptr;
    for (QWidget* w = frame_->nextInFocusChain(); w && w != frame_; w = w->nextInFocusChain()) {
        if (isInside(w, frame_) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame_) &&
            w->isEnabled()) {
            first = w;
            break;
        }
    }
    (first ? first : static_cast<QWidget*>(frame_))->setFocus(Qt::PopupFocusReason);
}

bool FFLayer::focusNextPrevChild(bool next) {
    // Tab stays inside the layer: it walks the frame's controls round and round.
    QList<QWidget*> chain;
    for (QWidget* w = frame_->nextInFocusChain(); w && w != frame_; w = w->nextInFocusChain()) {
        if (isInside(w, frame_) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame_) &&
            w->isEnabled()) {
            chain.append(w);
        }
    }
    if (chain.isEmpty()) {
        // Nothing to act on: the frame keeps the focus (read as the named dialog it is); it is no
        // control that the keys moved to, so it draws no ring.
        frame_->setFocus(Qt::OtherFocusReason);
        return true;
    }
    QWidget* current = window()->focusWidget();
    qsizetype index = chain.indexOf(current);
    if (index < 0) {
        index = next ? -1 : 0;
    }
    const qsizetype count = chain.size();
    const qsizetype target = ((index + (next ? 1 : -1)) % count + count) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void FFLayer::place() {
    placePending_ = false;
    QWidget* window = parentWidget();
    if (!window) {
        return;
    }
    setGeometry(window->rect());
    const QRect area = rect();
    QSize hint = frame_->sizeHint().expandedTo(frame_->minimumSizeHint());
    const auto heightFor = [this](int width, int fallback) {
        return frame_->hasHeightForWidth() ? frame_->heightForWidth(width) : fallback;
    };
    QRect box;
    switch (options_.placement) {
    case FFLayerPlacement::centered: {
        const int width = std::min(hint.width(), area.width());
        const int height = std::min(heightFor(width, hint.height()), area.height());
        box = QRect(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width,
                    height);
        break;
    }
    case FFLayerPlacement::bottom: {
        const int width = area.width();
        const int height = std::min(heightFor(width, hint.height()), area.height());
        box = QRect(area.x(), area.bottom() + 1 - height, width, height);
        break;
    }
    case FFLayerPlacement::anchored: {
        const int width = std::min(hint.width(), area.width());
        int height = std::min(heightFor(width, hint.height()), area.height());
        QWidget* anchor = options_.anchor;
        const Qt::LayoutDirection direction = anchor ? anchor->layoutDirection() : layoutDirection();
        const QRectF anchorRect =
            anchor ? QRectF(QRect(anchor->mapTo(window, QPoint(0, 0)), anchor->size())) : QRectF(area);
        FFAlignmentDirectional targetAnchor = options_.targetAnchor;
        FFAlignmentDirectional followerAnchor = options_.followerAnchor;
        if (options_.flipToFit) {
            // Room for the frame when it hangs from (follower at the top) or stands on
            // (follower at the bottom) the anchor's point; a centred follower has no side.
            const auto room = [&](const FFAlignmentDirectional& t, const FFAlignmentDirectional& f) {
                const double y = t.pointIn(anchorRect, direction).y();
                if (f.y < 0) {
                    return int(area.bottom() + 1 - y);
                }
                if (f.y > 0) {
                    return int(y - area.top());
                }
                return area.height();
            };
            const FFAlignmentDirectional flippedTarget{targetAnchor.x, -targetAnchor.y};
            const FFAlignmentDirectional flippedFollower{followerAnchor.x, -followerAnchor.y};
            const int here = room(targetAnchor, followerAnchor);
            const int there = room(flippedTarget, flippedFollower);
            const bool flip = height > here && there > here;
            if (flip) {
                targetAnchor = flippedTarget;
                followerAnchor = flippedFollower;
            }
            height = std::max(0, std::min(height, flip ? there : here));
        }
        const QPointF target = targetAnchor.pointIn(anchorRect, direction);
        const QPointF follower = followerAnchor.pointIn(QRectF(0, 0, width, height), direction);
        const double dx = direction == Qt::RightToLeft ? -options_.offset.x() : options_.offset.x();
        QPointF topLeft = target - follower + QPointF(dx, options_.offset.y());
        // Kept inside the window, so a badge near an edge still shows the whole popover.
        topLeft.setX(std::clamp(topLeft.x(), double(area.x()), double(area.x() + area.width() - width)));
        topLeft.setY(std::clamp(topLeft.y(), double(area.y()), double(area.y() + area.height() - height)));
        box = QRect(qRound(topLeft.x()), qRound(topLeft.y()), width, height);
        break;
    }
    }
    frame_->setGeometry(box);
}

void FFLayer::schedulePlace() {
    if (placePending_) {
        return;
    }
    placePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (placePending_) {
            place();
        }
    });
}

void FFLayer::paintEvent(QPaintEvent* event) {
    (void)event;
    if (options_.barrierColor.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), options_.barrierColor);
}

void FFLayer::mousePressEvent(QMouseEvent* event) {
    // The frame takes its own presses, so a press arriving here is outside it.
    pressedOutside_ =
        event->button() == Qt::LeftButton && !frame_->geometry().contains(event->position().toPoint());
    event->accept();
}

void FFLayer::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = pressedOutside_ && event->button() == Qt::LeftButton &&
                         !frame_->geometry().contains(event->position().toPoint());
    pressedOutside_ = false;
    event->accept();
    if (outside && options_.barrierDismissible) {
        dismiss();
    }
}

void FFLayer::wheelEvent(QWheelEvent* event) {
    event->accept(); // the page beneath does not scroll while the layer is open
}

void FFLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    event->accept(); // keys do not reach the page beneath
}

bool FFLayer::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The page's window shortcuts stay quiet while the layer has the focus; the keys come
        // here as key presses instead.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void FFLayer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        schedulePlace();
    }
    QWidget::changeEvent(event);
}

bool FFLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            place();
        } else if (event->type() == QEvent::ChildAdded && !dismissed_) {
            // A widget added to the window later comes on top; the layers go back above it.
            QPointer<QWidget> window = parentWidget();
            QTimer::singleShot(0, this, [window] {
                if (window) {
                    restack(window);
                }
            });
        }
    } else if (watched == frame_ && event->type() == QEvent::LayoutRequest) {
        schedulePlace();
    }
    return QWidget::eventFilter(watched, event);
}
