#pragma once
// In-window layers: dialogs, bottom sheets and anchored popovers are not windows of their own
// but a child widget that covers the whole window, dims (or keeps clear) what lies beneath,
// and holds one frame with the content. The opener awaits the layer's answer with a
// coroutine; no nested event loop runs, so streamed answers, timers and plugin messages go on
// while a layer is open.
//
// A layer closes with an answer (the content calls FFLayer::closeOf(this, value)) or without
// one ("none"): a tap outside the frame, Esc, or the page beneath going away (another route
// on the router, the page widget or the opening widget destroyed, the layer it was opened
// from closing). Nothing waits for ever.

#include <QAccessible>
#include <QColor>
#include <QFuture>
#include <QPointF>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <type_traits>

// A widget carrying this property (set to true) holds the layers of everything inside it in
// place of the top-level window: the application's root widget, so its notices and layers
// are siblings.
inline constexpr const char* kLayerHostProperty = "ffLayerHost";

// Direct children of a layer host that carry this property (set to true) stay above its layers:
// the passing notices.
inline constexpr const char* kAboveLayersProperty = "ffAboveLayers";

// A point of a rectangle in reading direction: x -1 is the start edge, 0 the centre, 1 the end
// edge (start is the left in left-to-right text and the right in right-to-left text); y -1 is
// the top, 1 the bottom.
struct FFAlignmentDirectional {
    double x = 0;
    double y = 0;

    static constexpr FFAlignmentDirectional topStart() { return {-1, -1}; }
    static constexpr FFAlignmentDirectional topCenter() { return {0, -1}; }
    static constexpr FFAlignmentDirectional topEnd() { return {1, -1}; }
    static constexpr FFAlignmentDirectional centerStart() { return {-1, 0}; }
    static constexpr FFAlignmentDirectional center() { return {0, 0}; }
    static constexpr FFAlignmentDirectional centerEnd() { return {1, 0}; }
    static constexpr FFAlignmentDirectional bottomStart() { return {-1, 1}; }
    static constexpr FFAlignmentDirectional bottomCenter() { return {0, 1}; }
    static constexpr FFAlignmentDirectional bottomEnd() { return {1, 1}; }

    // The point in `rect` for the given direction.
    QPointF pointIn(const QRectF& rect, Qt::LayoutDirection direction) const;
    bool operator==(const FFAlignmentDirectional&) const = default;
};

enum class FFLayerPlacement {
    centered, // in the middle of the window, no margin to its edges
    bottom,   // across the whole width, on the bottom edge
    anchored, // a point of the frame on a point of an anchor widget
};

struct FFLayerOptions {
    FFLayerPlacement placement = FFLayerPlacement::centered;
    // Read out by assistive technology as the frame's name.
    QString title;
    QAccessible::Role role = QAccessible::Dialog;
    // Drawn over the page beneath; transparent keeps it clear.
    QColor barrierColor = QColor(0, 0, 0, 138); // black at 54 %
    // A tap outside the frame closes the layer without an answer.
    bool barrierDismissible = true;

    // Anchored placement: the frame's `followerAnchor` point is put on the anchor's
    // `targetAnchor` point, moved by `offset` (x towards the end side), then kept inside the
    // window. The layer follows the anchor's layout direction.
    QPointer<QWidget> anchor;
    FFAlignmentDirectional targetAnchor = FFAlignmentDirectional::bottomStart();
    FFAlignmentDirectional followerAnchor = FFAlignmentDirectional::topStart();
    QPointF offset;
    // When the frame does not fit on its side of the anchor (below it, say), it goes to the
    // other side if there is more room there, and is cut to the room of the side it takes, so
    // it never covers the anchor (a drop-down's list near the window's bottom edge).
    bool flipToFit = false;
};

class FFLayerFrame;

class FFLayer : public QWidget {
    Q_OBJECT
public:
    // Opens `content` (taken over) in a new layer over the layer host of `context` (see
    // kLayerHostProperty; else its window), above every
    // layer already open there, and gives it the keyboard focus. Without a context nothing
    // opens: nullptr, and the content is deleted.
    static FFLayer* open(QWidget* context, QWidget* content, FFLayerOptions options);
    // The layer holding `inside`, if any.
    static FFLayer* of(const QWidget* inside);
    // Closes the layer holding `inside` with `answer` (an invalid variant is "none"); false when
    // `inside` is in no layer. What a content widget calls from its buttons.
    static bool closeOf(const QWidget* inside, const QVariant& answer = {});
    // The layers open over `host`, bottom first.
    static QList<FFLayer*> openLayers(const QWidget* host);
    // Where layers opened from `context` go: the nearest layer host around it, else its window.
    static QWidget* hostOf(QWidget* context);

    ~FFLayer() override;

    // Ends with the answer when the layer closes: an invalid variant for "none".
    QFuture<QVariant> answer() const { return future_; }
    bool isDismissed() const { return dismissed_; }
    // Closes the layer (once; later calls do nothing) and schedules its deletion.
    void dismiss(const QVariant& answer = {});

    QWidget* frame() const;
    QWidget* content() const { return content_; }
    const FFLayerOptions& options() const { return options_; }

signals:
    void dismissed(const QVariant& answer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    FFLayer(QWidget* window, QWidget* content, FFLayerOptions options);
    void watchOwner(QWidget* context);
    void place();
    void schedulePlace();
    void focusFirst();
    static void restack(QWidget* window);

    FFLayerOptions options_;
    FFLayerFrame* frame_;
    QWidget* content_;
    QPromise<QVariant> promise_;
    QFuture<QVariant> future_;
    QPointer<QWidget> ownerPage_;
    QPointer<QWidget> focusBefore_;
    quint64 sequence_ = 0;
    bool dismissed_ = false;
    bool pressedOutside_ = false;
    bool placePending_ = false;
};

// Awaits a layer's answer as a T: none when it closed without one (or with a value that is not
// a T), and at once when there is no layer.
template <typename T> QCoro::Task<std::optional<T>> awaitLayerAnswer(FFLayer* layer) {
    if (!layer) {
        co_return std::nullopt;
    }
    QFuture<QVariant> answer = layer->answer();
    const QVariant value = co_await answer;
    if (!value.isValid()) {
        co_return std::nullopt;
    }
    if constexpr (std::is_same_v<T, QVariant>) {
        co_return value;
    } else {
        if (!value.canConvert<T>()) {
            co_return std::nullopt;
        }
        co_return qvariant_cast<T>(value);
    }
}
