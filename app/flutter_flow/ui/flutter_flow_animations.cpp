/*
 * Builds time-based visual effects and plays them on widgets. Each effect maps elapsed
 * milliseconds to an eased progress and folds it into one EffectValues (visibility, opacity,
 * scale, offset, tilt). A controller moves a value between 0 and 1; FFAnimatedView multiplies it
 * by the effects' total duration, combines the effects at that time and hands the result to an
 * FFEffectRenderer, which draws the child's pixmap through the combined transform.
 * animateOnPageLoad starts its controller on the wrapper's first show, while
 * animateOnActionTrigger and createAnimation leave the controller for the page to drive.
 */
#include "flutter_flow/ui/flutter_flow_animations.h"

#include "flutter_flow/nav/animation_timing.h"

#include <QMatrix4x4>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// An out-of-range trigger gives an empty string.
QString toString(AnimationTrigger trigger) {
    switch (trigger) {
    case AnimationTrigger::onPageLoad:
        return QStringLiteral("AnimationTrigger.onPageLoad");
    case AnimationTrigger::onActionTrigger:
        return QStringLiteral("AnimationTrigger.onActionTrigger");
    }
    return {};
}

namespace Curves {
namespace {
// One cubic Bezier segment ending at (1,1) with (x1,y1) and (x2,y2) as its control points;
// QEasingCurve starts the spline at (0,0).
QEasingCurve cubic(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}
} // namespace
QEasingCurve linear() {
    return QEasingCurve(QEasingCurve::Linear);
}
// Ease-in starts slowly (first control point at x 0.42), ease-out ends slowly, ease-in-out does
// both.
QEasingCurve easeIn() {
    return cubic(0.42, 0.0, 1.0, 1.0);
}
QEasingCurve easeOut() {
    return cubic(0.0, 0.0, 0.58, 1.0);
}
QEasingCurve easeInOut() {
    return cubic(0.42, 0.0, 0.58, 1.0);
}
} // namespace Curves

// Exact comparisons: any value off its default, however small, counts as not neutral and keeps the
// renderer enabled.
bool EffectValues::isNeutral() const {
    return visible && opacity == 1.0 && scale == QPointF(1.0, 1.0) && offset.isNull() && tilt.isNull();
}

namespace {
QPointF lerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
} // namespace

FFEffect::FFEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve)
    : delay_(delay)
    , duration_(duration)
    , curve_(std::move(curve)) {}

// Example: delay 100, duration 200, elapsed 200 gives t = 0.5, then the curve's value at 0.5. At
// or before the delay the progress is 0, except that a zero-length effect reads 1 exactly at its
// start; past the end t is clamped to 1.
double FFEffect::progressAt(double elapsedMs) const {
    const double start = static_cast<double>(delay_.count());
    const double length = static_cast<double>(duration_.count());
    if (elapsedMs <= start) {
        return length <= 0 && elapsedMs >= start ? 1.0 : 0.0;
    }
    const double t = length <= 0 ? 1.0 : std::clamp((elapsedMs - start) / length, 0.0, 1.0);
    return curve_.valueForProgress(t);
}

VisibilityEffect::VisibilityEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                                   bool begin, bool end, QEasingCurve curve)
    : FFEffect(delay, duration, std::move(curve))
    , begin_(begin)
    , end_(end) {}

void VisibilityEffect::apply(double progress, EffectValues& values) const {
    // Combined with AND, so once any effect hides the view it stays hidden; before full progress
    // the begin flag counts, at progress 1 the end flag.
    values.visible = values.visible && (progress >= 1.0 ? end_ : begin_);
}

FadeEffect::FadeEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                       QEasingCurve curve, double begin, double end)
    : FFEffect(delay, duration, std::move(curve))
    , begin_(begin)
    , end_(end) {}

void FadeEffect::apply(double progress, EffectValues& values) const {
    // Multiplies, so several fades compound; each factor is clamped to 0..1. A fade from 0 to 1 at
    // progress 0.5 halves the opacity.
    values.opacity *= std::clamp(lerp(begin_, end_, progress), 0.0, 1.0);
}

ScaleEffect::ScaleEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                         QEasingCurve curve, QPointF begin, QPointF end)
    : FFEffect(delay, duration, std::move(curve))
    , begin_(begin)
    , end_(end) {}

void ScaleEffect::apply(double progress, EffectValues& values) const {
    const QPointF s = lerp(begin_, end_, progress);
    // Scales multiply per axis: 0.5 followed by 2 gives 1.
    values.scale = QPointF(values.scale.x() * s.x(), values.scale.y() * s.y());
}

MoveEffect::MoveEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                       QEasingCurve curve, QPointF begin, QPointF end)
    : FFEffect(delay, duration, std::move(curve))
    , begin_(begin)
    , end_(end) {}

void MoveEffect::apply(double progress, EffectValues& values) const {
    // Offsets of several moves add up.
    values.offset += lerp(begin_, end_, progress);
}

TiltEffect::TiltEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration,
                       QEasingCurve curve, QPointF begin, QPointF end)
    : FFEffect(delay, duration, std::move(curve))
    , begin_(begin)
    , end_(end) {}

void TiltEffect::apply(double progress, EffectValues& values) const {
    // Tilts add up, in radians around each axis.
    values.tilt += lerp(begin_, end_, progress);
}

// Turns by tilt.x radians about the horizontal axis and tilt.y about the vertical one, with a weak
// perspective (w grows by 0.001 per unit of depth), pivoting on the centre of `size`.
QTransform tiltTransform(QPointF tilt, QSizeF size) {
    const float cx = static_cast<float>(std::cos(tilt.x())), sx = static_cast<float>(std::sin(tilt.x()));
    const float cy = static_cast<float>(std::cos(tilt.y())), sy = static_cast<float>(std::sin(tilt.y()));
    // Rows as written.
    const QMatrix4x4 perspective(1, 0, 0, 0, //
                                 0, 1, 0, 0, //
                                 0, 0, 1, 0, //
                                 0, 0, 0.001f, 1);
    const QMatrix4x4 rotateX(1, 0, 0, 0,    //
                             0, cx, -sx, 0, //
                             0, sx, cx, 0,  //
                             0, 0, 0, 1);
    const QMatrix4x4 rotateY(cy, 0, sy, 0,  //
                             0, 1, 0, 0,    //
                             -sy, 0, cy, 0, //
                             0, 0, 0, 1);
    // QMatrix4x4 maps column vectors, so rotateY applies first, then rotateX, then the
    // perspective.
    const QMatrix4x4 m = perspective * rotateX * rotateY;
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // QTransform composes left to right: move the centre to the origin, turn, then move back.
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * m.toTransform() *
           QTransform::fromTranslate(centre.x(), centre.y());
}

// Every effect is evaluated at the same elapsed time with its own delay and duration; the folds
// are products, sums and AND, so the list order does not change the result.
EffectValues effectValuesAt(const FFEffects& effects, double elapsedMs) {
    EffectValues values;
    for (const auto& effect : effects) {
        effect->apply(effect->progressAt(elapsedMs), values);
    }
    return values;
}

// The latest end among the effects, not their sum; an empty list gives 0.
std::chrono::milliseconds totalDuration(const FFEffects& effects) {
    std::chrono::milliseconds total{0};
    for (const auto& effect : effects) {
        total = std::max(total, effect->end());
    }
    return total;
}

// ---- Controller -----------------------------------------------------------------------------

FFAnimationController::FFAnimationController(std::chrono::milliseconds duration, QObject* owner)
    : QObject(owner)
    , duration_(duration)
    , animation_(new QVariantAnimation(this)) {
    // Linear, so the controller's value tracks time; each effect applies its own curve.
    animation_->setEasingCurve(QEasingCurve::Linear);
}

bool FFAnimationController::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

// Jumps without animating: cancels a running run and any repeat, and clamps to 0..1.
void FFAnimationController::setValue(double value) {
    animation_->stop();
    repeating_ = false;
    value_ = std::clamp(value, 0.0, 1.0);
    emit valueChanged(value_);
}

void FFAnimationController::stop() {
    repeating_ = false;
    animation_->stop();
}

void FFAnimationController::forward() {
    repeating_ = false;
    animateTo(1.0, Status::forward, Status::completed);
}

void FFAnimationController::reverse() {
    repeating_ = false;
    animateTo(0.0, Status::reverse, Status::dismissed);
}

void FFAnimationController::repeat(bool reverse) {
    repeatReverse_ = reverse;
    animateTo(1.0, Status::forward, Status::completed);
    repeating_ = solvane::scaledMilliseconds(duration_) > 0; // a zero-length loop would never yield
}

void FFAnimationController::animateTo(double target, Status running, Status done) {
    animation_->stop();
    // Drops the previous run's handlers, so the finish of an interrupted run, with its own target
    // and status, never fires.
    animation_->disconnect(this, nullptr);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Only a running animation moves value_, so a value the animation reports while stopped
        // leaves it alone.
        if (animation_->state() == QAbstractAnimation::Running) {
            value_ = v.toDouble();
            emit valueChanged(value_);
        }
    });
    // The duration scales with the distance left: with 300 ms and value 0.4, forward runs 0.6 ×
    // 300 = 180 ms before scaledMilliseconds.
    const double distance = std::abs(target - value_);
    const int ms = solvane::scaledMilliseconds(std::chrono::milliseconds(
        static_cast<long long>(std::llround(static_cast<double>(duration_.count()) * distance))));
    // Snaps exactly to the target, then reports the status. While repeating, it either turns
    // around (reverse) or restarts from 0 so the next run takes the full duration.
    auto finish = [this, target, done] {
        value_ = target;
        emit valueChanged(value_);
        status_ = done;
        emit statusChanged(status_);
        if (!repeating_) {
            return;
        }
        if (repeatReverse_) {
            if (done == Status::completed) {
                animateTo(0.0, Status::reverse, Status::dismissed);
            } else {
                animateTo(1.0, Status::forward, Status::completed);
            }
        } else {
            value_ = 0.0;
            animateTo(1.0, Status::forward, Status::completed);
        }
    };
    status_ = running;
    emit statusChanged(status_);
    // A zero-length run finishes at once, so the running status is followed by the final one
    // within this call.
    if (ms <= 0) {
        finish();
        return;
    }
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(ms);
    // Connected anew for each run, since the disconnect above cleared the previous one.
    connect(animation_, &QVariantAnimation::finished, this, finish);
    animation_->start();
}

// ---- AnimationInfo --------------------------------------------------------------------------

AnimationInfo::AnimationInfo(AnimationTrigger trigger_, std::function<FFEffects()> effectsBuilder,
                             bool applyInitialState_, bool loop_, bool reverse_)
    : trigger(trigger_)
    , applyInitialState(applyInitialState_)
    , loop(loop_)
    , reverse(reverse_)
    , effectsBuilder_(std::move(effectsBuilder)) {}

// Built once on first use and cached, so later calls return the same list; without a builder the
// list is empty.
const FFEffects& AnimationInfo::effects() {
    if (!effects_) {
        effects_ = effectsBuilder_ ? effectsBuilder_() : FFEffects{};
    }
    return *effects_;
}

// ---- Rendering ------------------------------------------------------------------------------

void FFEffectRenderer::setValues(const EffectValues& values) {
    values_ = values;
    update();
}

void FFEffectRenderer::draw(QPainter* painter) {
    // A hidden or fully transparent state draws nothing at all.
    if (!values_.visible || values_.opacity <= 0.0) {
        return;
    }
    QPoint origin;
    // The origin is the pixmap's top-left in logical coordinates; its size is divided by the
    // device pixel ratio to get logical units.
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    const QPointF centre = QPointF(origin) + QPointF(size.width() / 2.0, size.height() / 2.0);
    const QTransform toCentre = QTransform::fromTranslate(-centre.x(), -centre.y());
    const QTransform back = QTransform::fromTranslate(centre.x(), centre.y());
    QTransform scale;
    scale.scale(values_.scale.x(), values_.scale.y());
    // tiltTransform pivots within the pixmap's own rectangle, so it is shifted to the pixmap's
    // origin.
    const QTransform tilt = QTransform::fromTranslate(-origin.x(), -origin.y()) *
                            tiltTransform(values_.tilt, size) *
                            QTransform::fromTranslate(origin.x(), origin.y());
    // Applied left to right: tilt, then scale about the centre, then the offset.
    const QTransform transform =
        tilt * toCentre * scale * back * QTransform::fromTranslate(values_.offset.x(), values_.offset.y());
    painter->save();
    painter->setOpacity(painter->opacity() * values_.opacity);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Combined with the painter's current transform, and the opacity above multiplies the
    // painter's own.
    painter->setWorldTransform(transform, true);
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

FFAnimatedView::FFAnimatedView(QWidget* child, FFEffects effects, FFAnimationController* controller,
                               QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , effects_(std::move(effects))
    , controller_(controller)
    , renderer_(new FFEffectRenderer(this)) {
    // Zero margins keep the wrapper the same size as its child.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    setGraphicsEffect(renderer_);
    if (controller_) {
        connect(controller_, &FFAnimationController::valueChanged, this, &FFAnimatedView::refresh);
    }
    // At value 0 each effect reads progress 0, its begin state, so the child first appears in it
    // before the controller moves.
    refresh();
}

EffectValues FFAnimatedView::currentValues() const {
    // Without a controller the view stays frozen at time 0.
    const double value = controller_ ? controller_->value() : 0.0;
    // Value 0.5 with a total of 600 ms evaluates every effect at 300 ms.
    return effectValuesAt(effects_, value * static_cast<double>(totalDuration(effects_).count()));
}

void FFAnimatedView::refresh() {
    const EffectValues values = currentValues();
    renderer_->setValues(values);
    renderer_->setEnabled(!values.isNeutral()); // no off-screen drawing once at rest
    update();
}

void FFAnimatedView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // firstShown is emitted once per wrapper, on its first show only.
    if (!shownOnce_) {
        shownOnce_ = true;
        emit firstShown();
    }
}

FFAnimatedView* animateOnPageLoad(QWidget* view, AnimationInfo& info) {
    const FFEffects& effects = info.effects();
    auto* controller = new FFAnimationController(totalDuration(effects), nullptr);
    auto* wrapper = new FFAnimatedView(view, effects, controller);
    // Reparented to the wrapper, which then deletes the controller along with itself.
    controller->setParent(wrapper);
    const bool loop = info.loop;
    const bool reverse = info.reverse;
    // With the controller as context, the connection goes away with the controller.
    QObject::connect(wrapper, &FFAnimatedView::firstShown, controller, [controller, loop, reverse] {
        if (loop) {
            controller->repeat(reverse);
            return;
        }
        if (reverse) {
            // Forwards once, then back once.
            auto connection = std::make_shared<QMetaObject::Connection>();
            *connection = QObject::connect(controller, &FFAnimationController::statusChanged, controller,
                                           [controller, connection](FFAnimationController::Status status) {
                                               if (status == FFAnimationController::Status::completed) {
                                                   QObject::disconnect(*connection);
                                                   controller->reverse();
                                               }
                                           });
        }
        controller->forward();
    });
    return wrapper;
}

QWidget* animateOnActionTrigger(QWidget* view, AnimationInfo& info) {
    // Without an initial state the view is returned as it is, with no wrapper.
    if (!info.applyInitialState) {
        return view;
    }
    const FFEffects& effects = info.effects();
    // A controller the page already made stays owned by its view state; otherwise one is made here
    // and handed to the wrapper.
    const bool ownController = !info.controller;
    if (ownController) {
        // The page did not set one up: the wrapper owns it.
        createAnimation(info, nullptr);
    }
    auto* driven = new FFAnimatedView(view, effects, info.controller);
    if (ownController) {
        info.controller->setParent(driven);
    }
    return driven;
}

void createAnimation(AnimationInfo& info, QObject* viewState) {
    // Its duration is the effects' total duration; any earlier controller pointer in info is
    // overwritten.
    info.controller = new FFAnimationController(totalDuration(info.effects()), viewState);
}

// One controller per info, all owned by viewState.
void setupAnimations(const std::vector<AnimationInfo*>& infos, QObject* viewState) {
    for (AnimationInfo* info : infos) {
        createAnimation(*info, viewState);
    }
}
