/*
 * Shared building blocks for buttons: inset and painting helpers, an icon widget, a pressable
 * base, a shrinking label and two button kinds. FFPressable turns a left click released inside, or
 * Space/Return/Enter, into one run of an asynchronous callback, marking itself busy for the run
 * and dropping presses meanwhile. FFButtonWidget builds on it with an icon box, an FFFittedLabel
 * and a spinner, and chooses a raised, icon-and-label or icon-only form from its options and busy
 * state; applyOptions reruns after every option or text change. FlutterFlowIconButton is a fixed
 * 40 px square that draws a rounded box and one icon.
 */
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include "flutter_flow/guard.h"
#include "flutter_flow/ui/ff_accessible.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_icon_paint.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_progress_indicator.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The fitted label shrinks in 1-point steps but never below this size, and elides whatever still
// does not fit.
constexpr double kMinFittedFontSize = 12.0;
// Font size used when a style gives none.
constexpr double kDefaultFontSize = 14.0;
// Side of the busy spinner and the smallest width of its box.
constexpr int kSpinnerSide = 23;

int px(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

QMargins EdgeInsets::toMargins(Qt::LayoutDirection direction) const {
    // start and end follow the reading direction: start 8 with end 2 gives left 8, right 2
    // left-to-right, and left 2, right 8 right-to-left.
    if (direction == Qt::RightToLeft) {
        return QMargins(px(end), px(top), px(start), px(bottom));
    }
    return QMargins(px(start), px(top), px(end), px(bottom));
}

void paintRoundedBox(QPainter& painter, const QRectF& rect, const BorderRadius& radius,
                     const std::optional<QColor>& fill, const std::optional<BorderSide>& border) {
    // A stroke is centred on its path, so the path is inset by half the border width to keep the
    // whole border inside rect; a 2 px border insets by 1.
    const double inset = border ? border->width / 2.0 : 0.0;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    const double tl = radius.topLeft, tr = radius.topRight, bl = radius.bottomLeft, br = radius.bottomRight;
    // The outline runs clockwise from the end of the top-left corner; each corner arc fits in a
    // square twice its radius, and a radius of 0 gives a sharp corner.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    // save/restore keeps the antialiasing hint from leaking into the caller's later painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Absent or fully transparent fills are skipped, as are zero-width or transparent borders.
    if (fill && fill->alpha() > 0) {
        painter.fillPath(path, *fill);
    }
    if (border && border->width > 0 && border->color.alpha() > 0) {
        painter.strokePath(path, QPen(border->color, border->width));
    }
    painter.restore();
}

TextStyle withoutColor(const TextStyle& style) {
    // Drops the style's colour so that the text colour comes only from the separate colour
    // argument callers pass alongside.
    TextStyle copy = style;
    copy.color.reset();
    return copy;
}

std::optional<double> getTextWidth(const std::optional<QString>& text, const TextStyle& style) {
    // No text gives no width (nullopt), while an empty string gives 0; the width is measured with
    // the style's font.
    if (!text) {
        return std::nullopt;
    }
    return QFontMetricsF(style.toFont()).horizontalAdvance(*text);
}

// ---- Icons ----------------------------------------------------------------------------------

FFIconWidget::FFIconWidget(FFIcon icon, QWidget* parent)
    : QWidget(parent)
    , icon_(std::move(icon)) {
    // The widget is a square of the icon size rounded to pixels, so 24.4 gives 24x24.
    setFixedSize(sizeHint());
    // Mouse events pass through to the control beneath, so the icon never swallows a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FFIconWidget::setIcon(const FFIcon& icon) {
    icon_ = icon;
    // The size is fixed again because the new icon may be larger or smaller.
    setFixedSize(sizeHint());
    update();
}

QSize FFIconWidget::sizeHint() const {
    return QSize(px(icon_.size), px(icon_.size));
}

void FFIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without its own colour, the icon follows the palette's WindowText, which a button can set to
    // its foreground.
    paintFFIcon(painter, QRectF(rect()), icon_.icon, icon_.size,
                icon_.color.value_or(palette().color(QPalette::WindowText)), layoutDirection());
}

// ---- Press rule -----------------------------------------------------------------------------

FFPressable::FFPressable(FFAsyncCallback onPressed, QWidget* parent)
    : QWidget(parent)
    , onPressed_(std::move(onPressed)) {
    // StrongFocus lets Tab and clicks focus the control, so the key handler below can fire.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    ensureFFAccessibility();
    // Keyboard focus is the one state the buttons draw beyond their look: pressed, hovered and
    // clicked buttons look the same, but a keyboard user must see where they are.
    FFFocusRing::attach(this);
}

QCoro::Task<> FFPressable::press() {
    // A press while the previous callback still runs is dropped, so a double click runs the
    // handler once.
    if (busy_) {
        co_return;
    }
    busy_ = true;
    rebuild();
    emit busyChanged(true);
    QPointer<FFPressable> self(this);
    FFAsyncCallback handler = onPressed_; // the control may go away while it runs
    // Any exception is held until busy_ is cleared, so a failing handler does not leave the
    // control stuck busy; it is then rethrown to whoever awaits press().
    std::exception_ptr error;
    try {
        if (handler) {
            co_await handler();
        }
    } catch (...) {
        error = std::current_exception();
    }
    // self is null when the control was destroyed during the await; then only the rethrow remains.
    if (self) {
        self->busy_ = false;
        self->rebuild();
        emit self->busyChanged(false);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void FFPressable::setCheckedState(std::optional<bool> checked) {
    // An unchanged state sends no accessibility event.
    if (checked_ == checked) {
        return;
    }
    checked_ = checked;
    // The event reports which flags changed, checkable and checked.
    QAccessible::State changed;
    changed.checkable = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void FFPressable::pressFromUser() {
    // Clicks and keys both come here; the task runs under startGuarded.
    solvane::startGuarded(QStringLiteral("Button press"), press());
}

void FFPressable::mousePressEvent(QMouseEvent* event) {
    // Remembers whether this press was the left button; any other button clears it.
    pressedInside_ = event->button() == Qt::LeftButton;
    event->accept();
}

void FFPressable::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on this widget and a left release still inside it; dragging out
    // before releasing cancels it.
    const bool click =
        pressedInside_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressedInside_ = false;
    event->accept();
    if (click) {
        pressFromUser();
    }
}

void FFPressable::keyPressEvent(QKeyEvent* event) {
    // Space, Return and keypad Enter press the control, and repeats that arrive while the callback
    // runs are dropped by press(); other keys go to QWidget's default handling.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        pressFromUser();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- Fitted label ---------------------------------------------------------------------------

FFFittedLabel::FFFittedLabel(QString text, TextStyle style, QColor color, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , style_(std::move(style))
    , color_(std::move(color)) {
    // Transparent to the mouse so that clicks go to the button it sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FFFittedLabel::setLook(QString text, TextStyle style, QColor color) {
    text_ = std::move(text);
    style_ = std::move(style);
    color_ = std::move(color);
    // updateGeometry is needed because a new text or style changes sizeHint.
    updateGeometry();
    update();
}

QFont FFFittedLabel::fontAt(double size) const {
    TextStyle s = style_;
    s.fontSize = size;
    return fontForText(s.toFont(), text_);
}

double FFFittedLabel::fittedFontSize() const {
    // Starts at the style's size and steps down by 1 while the text is wider than the widget and
    // the next step stays at or above 12. From 14, with text too wide at 14 and 13: 14 → 13 → 12,
    // then 11 is below the floor, so the result is 12. A start size below 13 is kept as it is.
    double size = style_.fontSize.value_or(kDefaultFontSize);
    while (size - 1.0 >= kMinFittedFontSize &&
           QFontMetricsF(fontAt(size)).horizontalAdvance(text_) > width()) {
        size -= 1.0;
    }
    return size;
}

QString FFFittedLabel::shownText() const {
    // Whatever still does not fit at the fitted size is cut with an ellipsis on the right.
    return QFontMetrics(fontAt(fittedFontSize())).elidedText(text_, Qt::ElideRight, width());
}

QSize FFFittedLabel::sizeHint() const {
    // The hint uses the full, unshrunk size, so layouts prefer room for the whole text.
    const QFontMetricsF metrics(fontAt(style_.fontSize.value_or(kDefaultFontSize)));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                 static_cast<int>(std::ceil(metrics.height())));
}

QSize FFFittedLabel::minimumSizeHint() const {
    // A zero minimum width lets layouts squeeze the label, which then shrinks and elides instead
    // of widening the button.
    return QSize(0, sizeHint().height());
}

void FFFittedLabel::paintEvent(QPaintEvent*) {
    const QString shown = shownText();
    showWholeTextWhenElided(this, text_, shown != text_);
    QPainter painter(this);
    painter.setFont(fontAt(fittedFontSize()));
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// ---- Text button ----------------------------------------------------------------------------

FFButtonWidget::FFButtonWidget(QString text, FFAsyncCallback onPressed, FFButtonOptions options,
                               QWidget* icon, QWidget* parent)
    : FFPressable(std::move(onPressed), parent)
    , text_(std::move(text))
    , options_(std::move(options))
    , icon_(icon)
    , iconBox_(new QWidget(this))
    , label_(nullptr)
    , spinnerBox_(new QWidget(this))
    , spinner_(new FFCircularProgressIndicator(foregroundColor(), spinnerBox_)) {
    // The label gets the style without colour and the foreground colour separately; applyOptions
    // repeats this on every change.
    label_ = new FFFittedLabel(text_, withoutColor(options_.textStyle), foregroundColor(), this);
    auto* iconLayout = new QHBoxLayout(iconBox_);
    // The icon, if any, is reparented into the icon box by addWidget; without one, the box stays
    // empty.
    if (icon_) {
        iconLayout->addWidget(icon_, 0, Qt::AlignCenter);
    }
    spinner_->setFixedSize(kSpinnerSide, kSpinnerSide);
    auto* spinnerLayout = new QHBoxLayout(spinnerBox_);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);

    // The row holds the icon box, then the label taking spare width, then the spinner box; busy
    // state hides the label and shows the spinner in the same row.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(iconBox_);
    layout->addWidget(label_, 1);
    layout->addWidget(spinnerBox_, 0);
    applyOptions();
}

void FFButtonWidget::setOptions(FFButtonOptions options) {
    options_ = std::move(options);
    applyOptions();
}

void FFButtonWidget::setText(QString text) {
    text_ = std::move(text);
    applyOptions();
}

void FFButtonWidget::applyOptions() {
    // An empty text leaves any earlier accessible name in place.
    if (!text_.isEmpty()) {
        setAccessibleName(text_); // a screen reader names the button by its text, in the current language
    }
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, foregroundColor()); // icons without a colour follow it
    setPalette(pal);
    label_->setLook(text_, withoutColor(options_.textStyle), foregroundColor());
    spinner_->setColor(foregroundColor());
    iconBox_->layout()->setContentsMargins(options_.iconPadding.toMargins(layoutDirection()));
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // With a fixed width, the spinner box may stretch into the space the hidden label frees;
    // without one, it keeps the fixed width set below.
    layout->setStretchFactor(spinnerBox_, options_.width ? 1 : 0);
    if (options_.width) {
        spinnerBox_->setMinimumWidth(0);
        spinnerBox_->setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedWidth(px(*options_.width));
    } else {
        // As wide as the label would be, so the button keeps its width while busy.
        const double w = getTextWidth(labelText().value_or(QString()), options_.textStyle).value_or(0);
        // The box is at least the spinner side: a text 60.2 px wide gives 61, and a short text
        // measuring 18 px gives 23.
        spinnerBox_->setFixedWidth(std::max(kSpinnerSide, static_cast<int>(std::ceil(w))));
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The height is always fixed from the options.
    setFixedHeight(px(options_.height));
    // The focus ring uses the smallest of the four corner radii.
    FFFocusRing::attach(this,
                        std::min({options_.borderRadius.topLeft, options_.borderRadius.topRight,
                                  options_.borderRadius.bottomLeft, options_.borderRadius.bottomRight}));
    // Elevation maps to a shadow, so 4 gives blur 8 and an offset of 2 downwards. An existing
    // shadow effect is reused; at 0 the effect is removed, and Qt deletes it.
    if (options_.elevation > 0) {
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
        if (!shadow) {
            shadow = new QGraphicsDropShadowEffect(this);
            setGraphicsEffect(shadow);
        }
        shadow->setBlurRadius(options_.elevation * 2.0);
        shadow->setOffset(0, options_.elevation / 2.0);
        shadow->setColor(QColor(0, 0, 0, 90));
    } else if (graphicsEffect()) {
        setGraphicsEffect(nullptr);
    }
    rebuild();
}

std::optional<QString> FFButtonWidget::labelText() const {
    // A font size of exactly 0 means no label; this makes form() icon-only when an icon exists,
    // and it leaves the spinner box at its minimum width.
    if (options_.textStyle.fontSize && *options_.textStyle.fontSize == 0.0) {
        return std::nullopt;
    }
    return text_;
}

QColor FFButtonWidget::foregroundColor() const {
    // Text colour comes from the style, or white when none is given; it is used for the label, the
    // spinner and uncoloured icons.
    return options_.textStyle.color.value_or(QColor(Qt::white));
}

FFButtonWidget::Form FFButtonWidget::form() const {
    // Busy or icon-less buttons are drawn raised; otherwise the form depends on whether there is a
    // label.
    if (!icon_ || busy()) {
        return Form::Raised;
    }
    return labelText() ? Form::IconAndLabel : Form::IconOnly;
}

bool FFButtonWidget::event(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Start and end of the paddings swap sides with the reading direction.
        iconBox_->layout()->setContentsMargins(options_.iconPadding.toMargins(layoutDirection()));
        rebuild();
    }
    return FFPressable::event(event);
}

void FFButtonWidget::rebuild() {
    const Form f = form();
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // An icon-only button drops its padding and centres the icon; other forms use the padding from
    // the options, mirrored for right-to-left.
    if (f == Form::IconOnly) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(iconBox_, Qt::AlignCenter);
    } else {
        layout->setContentsMargins(options_.padding.toMargins(layoutDirection()));
    }
    // The raised form shows no icon, so a busy button shows only the spinner.
    iconBox_->setVisible(f != Form::Raised);
    // No label at all when the font size is exactly 0.
    label_->setVisible(labelText().has_value() && !busy());
    spinnerBox_->setVisible(busy());
    // The shadow stays attached but is switched off for icon-only buttons.
    if (graphicsEffect()) {
        graphicsEffect()->setEnabled(f != Form::IconOnly);
    }
    updateGeometry();
    update();
}

QSize FFButtonWidget::sizeHint() const {
    // The layout's hint, with the height always replaced by the options and the width replaced
    // when one is set.
    QSize hint = FFPressable::sizeHint();
    hint.setHeight(px(options_.height));
    if (options_.width) {
        hint.setWidth(px(*options_.width));
    }
    return hint;
}

void FFButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = QRectF(rect());
    // Icon-only buttons draw only the border; other forms also fill with the options' colour.
    if (form() == Form::IconOnly) {
        paintRoundedBox(painter, box, options_.borderRadius, std::nullopt, options_.borderSide);
        return;
    }
    paintRoundedBox(painter, box, options_.borderRadius, options_.color, options_.borderSide);
}

// ---- Icon button ----------------------------------------------------------------------------

FlutterFlowIconButton::FlutterFlowIconButton(QColor fillColor, FFIcon icon, FFAsyncCallback onPressed,
                                             double borderRadius, std::optional<QColor> borderColor,
                                             std::optional<double> borderWidth, QWidget* parent)
    : FFPressable(std::move(onPressed), parent)
    , fillColor_(std::move(fillColor))
    , borderRadius_(borderRadius)
    , borderColor_(std::move(borderColor))
    , borderWidth_(borderWidth) {
    // A fixed 40x40 square; the focus ring follows the same corner radius as the box.
    setFixedSize(40, 40);
    FFFocusRing::attach(this, borderRadius_);
    setIcon(icon);
}

void FlutterFlowIconButton::setColors(QColor fillColor, std::optional<QColor> borderColor) {
    fillColor_ = std::move(fillColor);
    borderColor_ = std::move(borderColor);
    update();
}

void FlutterFlowIconButton::setIcon(const FFIcon& icon) {
    icon_ = icon;
    // An icon without its own colour takes the palette's WindowText as it is at this call; later
    // palette changes need another setIcon.
    iconColor_ = icon.color.value_or(palette().color(QPalette::WindowText));
    // The colour is dropped from the stored icon because paintEvent passes iconColor_ separately.
    effectiveIcon_ = FFIcon{icon.icon, icon.size, std::nullopt};
    update();
}

void FlutterFlowIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Without a border colour or width, the border is transparent or 0 wide, and paintRoundedBox
    // skips it.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(borderRadius_), fillColor_,
                    BorderSide{borderColor_.value_or(QColor(Qt::transparent)), borderWidth_.value_or(0.0)});
    paintFFIcon(painter, QRectF(rect()), effectiveIcon_.icon, effectiveIcon_.size, iconColor_,
                layoutDirection());
}
