#pragma once
// Declarative entrance and action animations: a page describes each animation once as an
// AnimationInfo (when it plays, its timed effects, loop and reverse) and wraps a view with it.

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVariantAnimation;

enum class AnimationTrigger { onPageLoad, onActionTrigger };
QString toString(AnimationTrigger trigger); // "AnimationTrigger.onPageLoad"

namespace Curves {
QEasingCurve linear();
QEasingCurve easeIn();    // cubic (0.42, 0, 1, 1)
QEasingCurve easeOut();   // cubic (0, 0, 0.58, 1)
QEasingCurve easeInOut(); // cubic (0.42, 0, 0.58, 1)
} // namespace Curves

// What the effects of an animation make of a view at one moment.
struct EffectValues {
    bool visible = true;
    double opacity = 1.0;
    QPointF scale{1.0, 1.0};
    QPointF offset{0.0, 0.0}; // logical pixels
    QPointF tilt{0.0, 0.0};   // radians about the horizontal (x) and vertical (y) axes
    bool isNeutral() const;
};

// One timed effect: from `begin` to `end` between its delay and delay + duration, on its curve.
class FFEffect {
public:
    FFEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve);
    virtual ~FFEffect() = default;

    std::chrono::milliseconds delay() const { return delay_; }
    std::chrono::milliseconds duration() const { return duration_; }
    std::chrono::milliseconds end() const { return delay_ + duration_; }
    // The eased progress of this effect at `elapsed` milliseconds of the animation.
    double progressAt(double elapsedMs) const;
    virtual void apply(double progress, EffectValues& values) const = 0;

private:
    std::chrono::milliseconds delay_;
    std::chrono::milliseconds duration_;
    QEasingCurve curve_;
};

using FFEffects = std::vector<std::shared_ptr<const FFEffect>>;

// Hidden (begin) until the effect has run, then shown (end).
class VisibilityEffect : public FFEffect {
public:
    VisibilityEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, bool begin = false,
                     bool end = true, QEasingCurve curve = Curves::linear());
    void apply(double progress, EffectValues& values) const override;

private:
    bool begin_, end_;
};

class FadeEffect : public FFEffect {
public:
    FadeEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve,
               double begin, double end);
    void apply(double progress, EffectValues& values) const override;

private:
    double begin_, end_;
};

// Scales about the centre.
class ScaleEffect : public FFEffect {
public:
    ScaleEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve,
                QPointF begin, QPointF end);
    void apply(double progress, EffectValues& values) const override;

private:
    QPointF begin_, end_;
};

class MoveEffect : public FFEffect {
public:
    MoveEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve,
               QPointF begin, QPointF end);
    void apply(double progress, EffectValues& values) const override;

private:
    QPointF begin_, end_;
};

// Turns the view in perspective about its horizontal and vertical axes (radians).
class TiltEffect : public FFEffect {
public:
    TiltEffect(std::chrono::milliseconds delay, std::chrono::milliseconds duration, QEasingCurve curve,
               QPointF begin, QPointF end);
    void apply(double progress, EffectValues& values) const override;

private:
    QPointF begin_, end_;
};

// The tilt of a view of the given size about its centre: P * Rx(x) * Ry(y), P the identity with
// 0.001 in row 3, column 2.
QTransform tiltTransform(QPointF tilt, QSizeF size);
// The values of the effects at `elapsed` milliseconds of the animation.
EffectValues effectValuesAt(const FFEffects& effects, double elapsedMs);
// The time the effects take together: the latest end.
std::chrono::milliseconds totalDuration(const FFEffects& effects);

// Drives an animation: a value from 0 (start) to 1 (end) over the duration (scaled by the
// animation time factor). It lives as long as the view state that owns it.
class FFAnimationController : public QObject {
    Q_OBJECT
public:
    enum class Status { dismissed, forward, reverse, completed };

    FFAnimationController(std::chrono::milliseconds duration, QObject* owner);

    double value() const { return value_; }
    // Jumps to a value (stops a running animation).
    void setValue(double value);
    Status status() const { return status_; }
    bool isAnimating() const;
    std::chrono::milliseconds duration() const { return duration_; }

    void forward();
    void reverse();
    // Repeats for ever; with `reverse`, back and forth.
    void repeat(bool reverse);
    void stop();

signals:
    void valueChanged(double value);
    void statusChanged(FFAnimationController::Status status);

private:
    void animateTo(double target, Status running, Status done);

    std::chrono::milliseconds duration_;
    double value_ = 0.0;
    Status status_ = Status::dismissed;
    bool repeating_ = false;
    bool repeatReverse_ = false;
    QVariantAnimation* animation_;
};

// How and when one animation plays.
class AnimationInfo {
public:
    AnimationInfo(AnimationTrigger trigger, std::function<FFEffects()> effectsBuilder,
                  bool applyInitialState = true, bool loop = false, bool reverse = false);

    AnimationTrigger trigger;
    bool applyInitialState;
    bool loop;
    bool reverse;
    // Drives an action-trigger animation; set by createAnimation.
    QPointer<FFAnimationController> controller;

    // The builder's result, built on first use and kept.
    const FFEffects& effects();

private:
    std::function<FFEffects()> effectsBuilder_;
    std::optional<FFEffects> effects_;
};

// Draws the wrapped view with the current effect values.
class FFEffectRenderer : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setValues(const EffectValues& values);
    const EffectValues& values() const { return values_; }

protected:
    void draw(QPainter* painter) override;

private:
    EffectValues values_;
};

// A view wrapped in an animation of effects.
class FFAnimatedView : public QWidget {
    Q_OBJECT
public:
    FFAnimatedView(QWidget* child, FFEffects effects, FFAnimationController* controller,
                   QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    FFAnimationController* controller() const { return controller_; }
    EffectValues currentValues() const;

signals:
    void firstShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QWidget* child_;
    FFEffects effects_;
    QPointer<FFAnimationController> controller_;
    FFEffectRenderer* renderer_;
    bool shownOnce_ = false;
};

// Wraps the view in an animation that starts when it is first shown (repeating when the info
// loops, back and forth with reverse; without loop, reverse plays it back once at the end).
FFAnimatedView* animateOnPageLoad(QWidget* view, AnimationInfo& info);
// With apply-initial-state: the view wrapped in an animation its controller drives (it shows
// the begin state until then); otherwise the view itself, unwrapped.
QWidget* animateOnActionTrigger(QWidget* view, AnimationInfo& info);
// A new controller for the info, owned by the view state.
void createAnimation(AnimationInfo& info, QObject* viewState);
void setupAnimations(const std::vector<AnimationInfo*>& infos, QObject* viewState);
