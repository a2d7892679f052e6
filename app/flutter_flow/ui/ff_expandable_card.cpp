/*
 * Implements a card whose header is one button that shows or hides its body, which slides open or
 * shut. A click on the header, whether a tap, Space, Enter or an assistive press or toggle action,
 * calls FFExpandableCard::toggle. toggle sets expanded_, then either applies the end state at once
 * or animates openness_ from its current value to 0 or 1. applyOpenness turns each openness value
 * into a maximum height for the body's clip widget and hides the clip when the card is fully
 * closed. The header reads openness() to turn its chevron, and its accessibility interface reads
 * isExpanded() for its state.
 */
#include "flutter_flow/ui/ff_expandable_card.h"

#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {
constexpr auto kSlideDuration = 200ms;
// Code point of the chevron drawn with the Material Icons font in the header's paintEvent.
constexpr char32_t kExpandMoreGlyph = 0xe5cf; // "expand_more"
constexpr int kChevronBox = 32;

// The header for assistive technology: a button that is expandable, reports whether the card is
// open, and whose press and toggle actions open or close it.
class ExpandableHeaderAccessible : public QAccessibleWidget {
public:
    explicit ExpandableHeaderAccessible(FFExpandableHeader* header)
        : QAccessibleWidget(header, QAccessible::Button) {}

    FFExpandableHeader* header() const { return static_cast<FFExpandableHeader*>(widget()); }

    // Expanded or collapsed comes from the card's flag, not from openness, so during a slide the
    // new state is already reported.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = header()->card()->isExpanded();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    // Both actions click the header, so they run the same toggle as a tap; a disabled header
    // ignores them.
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() || actionName == toggleAction()) {
            if (header()->isEnabled()) {
                header()->click();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        if (actionName == pressAction() || actionName == toggleAction()) {
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        }
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

// Qt asks each installed factory by class name; returning null for any other class leaves that
// object to the other factories or Qt's defaults.
QAccessibleInterface* headerAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("FFExpandableHeader")) {
        if (auto* header = qobject_cast<FFExpandableHeader*>(object)) {
            return new ExpandableHeaderAccessible(header);
        }
    }
    return nullptr;
}

// The static initialiser installs the factory once per process, however many headers are built.
void ensureHeaderAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(headerAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// ---- Header ---------------------------------------------------------------------------------

FFExpandableHeader::FFExpandableHeader(QWidget* content, FFExpandableCard* card)
    : QAbstractButton(card)
    , card_(card) {
    ensureHeaderAccessibility();
    ensureFocusTracking();
    // Draws the keyboard focus ring over the header with a corner radius of 8.
    FFFocusRing::attach(this, 8);
    // Tab focus only, so a click does not leave the focus on the header.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    // Margins are set now that the layout exists, and again on each direction change in event().
    placeContent();
    if (content) {
        content->setParent(this);
        layout->addWidget(content, 1);
    }
}

void FFExpandableHeader::placeContent() {
    // Room for the chevron at the end side; box layouts do not mirror margins themselves.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // E.g. left to right gives margins 12, 8, 40, 8, leaving 40 px at the right for the 32 px
    // chevron box drawn 8 px from the edge.
    layout()->setContentsMargins(rtl ? 8 + kChevronBox : 12, 8, rtl ? 12 : 8 + kChevronBox, 8);
}

bool FFExpandableHeader::event(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeContent();
    }
    return QAbstractButton::event(event);
}

QSize FFExpandableHeader::sizeHint() const {
    // Never smaller than the chevron box plus room around it: at least 52 by 48, even with no
    // content.
    return layout()->sizeHint().expandedTo(QSize(kChevronBox + 20, kChevronBox + 16));
}

QSize FFExpandableHeader::minimumSizeHint() const {
    return layout()->minimumSize().expandedTo(QSize(kChevronBox + 20, kChevronBox + 16));
}

void FFExpandableHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto theme = FlutterFlowTheme::of();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The chevron box sits 8 px from the end-side edge and is centred vertically; e.g. a 300 px
    // wide left-to-right header puts it at x 260.
    const QRectF box(rtl ? 8 : width() - 8 - kChevronBox, (height() - kChevronBox) / 2.0, kChevronBox,
                     kChevronBox);
    painter.save();
    painter.translate(box.center());
    painter.rotate(180.0 * card_->openness()); // down when closed, up when open
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(24);
    painter.setFont(font);
    painter.setPen(theme->secondaryText());
    painter.drawText(QRectF(-kChevronBox / 2.0, -kChevronBox / 2.0, kChevronBox, kChevronBox),
                     Qt::AlignCenter, QString::fromUcs4(&kExpandMoreGlyph, 1));
    painter.restore();
}

void FFExpandableHeader::keyPressEvent(QKeyEvent* event) {
    // Enter and Return click once per press; auto-repeat is ignored, so holding the key does not
    // toggle again and again. Space is left to QAbstractButton.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// ---- Card -----------------------------------------------------------------------------------

FFExpandableCard::FFExpandableCard(QWidget* header, QWidget* body, QWidget* parent)
    : QWidget(parent)
    , header_(new FFExpandableHeader(header, this))
    , bodyClip_(new QWidget(this))
    , body_(body)
    , slide_(new QVariantAnimation(this)) {
    // The clip's margins indent the body by 12 px at the sides and bottom; bodyHeight measures
    // through this layout, so they are counted in the slide.
    auto* clipLayout = new QVBoxLayout(bodyClip_);
    clipLayout->setContentsMargins(12, 0, 12, 12);
    if (body_) {
        clipLayout->addWidget(body_);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(bodyClip_);
    // Starts collapsed: hidden and of zero height, matching expanded_ false and openness_ 0.
    bodyClip_->hide();
    bodyClip_->setMaximumHeight(0);
    // As tall as its content: a closed card does not stretch to fill a column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    // Each animation step applies the interpolated openness; on finish the exact end value is
    // applied, so the body settles in its final state.
    connect(slide_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyOpenness(v.toDouble()); });
    connect(slide_, &QVariantAnimation::finished, this, [this] { applyOpenness(expanded_ ? 1.0 : 0.0); });
    // Every click toggles, whatever its source.
    connect(header_, &QAbstractButton::clicked, this, [this] { toggle(); });
}

bool FFExpandableCard::isAnimating() const {
    return slide_->state() == QAbstractAnimation::Running;
}

void FFExpandableCard::setExpanded(bool expanded, bool animate) {
    // A call with the current state does nothing, so it emits no duplicate signal or accessibility
    // event.
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    // A running slide is stopped and the new one starts from the openness drawn now, so reversing
    // mid-slide turns back from where the body is.
    slide_->stop();
    const double target = expanded ? 1.0 : 0.0;
    const int ms = solvane::scaledMilliseconds(kSlideDuration);
    // Jumps straight to the end state when asked to, when the scaled time is zero or less, or when
    // the card is not visible.
    if (!animate || ms <= 0 || !isVisible()) {
        applyOpenness(target);
    } else {
        // Shown before the slide so that opening has a widget to grow; while closing it stays
        // shown until openness reaches 0.
        bodyClip_->show();
        slide_->setStartValue(openness_);
        slide_->setEndValue(target);
        slide_->setDuration(ms);
        slide_->start();
    }
    // Flags both expanded and collapsed as changed, so assistive technology re-reads them from the
    // header's interface.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(header_, changed);
    QAccessible::updateAccessibility(&event);
    emit expandedChanged(expanded);
}

int FFExpandableCard::bodyHeight() const {
    QLayout* layout = bodyClip_->layout();
    // Before the card has a width, the layout's preferred width is used.
    const int w = width() > 0 ? width() : layout->sizeHint().width();
    // Content with height-for-width, such as wrapped text, gives its height at that width; other
    // content gives its preferred height.
    return layout->hasHeightForWidth() ? layout->heightForWidth(w) : layout->sizeHint().height();
}

void FFExpandableCard::applyOpenness(double openness) {
    openness_ = openness;
    // Hidden only when fully closed and meant to be closed, so a slide that opens from 0 keeps the
    // body shown.
    if (openness <= 0.0 && !expanded_) {
        // Closed: the body is hidden, so Tab does not wander into it.
        bodyClip_->setMaximumHeight(0);
        bodyClip_->hide();
    } else if (openness >= 1.0 && expanded_ && !isAnimating()) {
        bodyClip_->setMaximumHeight(QWIDGETSIZE_MAX);
        bodyClip_->show();
    } else {
        bodyClip_->show();
        // In between, the cap is that fraction of the full body height; e.g. openness 0.25 of a
        // 200 px body gives 50 px.
        bodyClip_->setMaximumHeight(static_cast<int>(openness * bodyHeight()));
    }
    // The header repaints so its chevron turns with the new openness.
    header_->update();
    update();
}

void FFExpandableCard::setName(const QString& name) {
    header_->setAccessibleName(name);
}

void FFExpandableCard::setFillColor(FFThemeColor color) {
    fill_ = std::move(color);
    update();
}

void FFExpandableCard::setCornerRadius(double radius) {
    radius_ = radius;
    update();
}

void FFExpandableCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const auto theme = FlutterFlowTheme::of();
    // A fill set with setFillColor wins; with none set, the theme's secondary background is used.
    paintRoundedBox(painter, QRectF(rect()), BorderRadius::circular(radius_),
                    fill_ ? fill_(*theme) : theme->secondaryBackground(), std::nullopt);
}

bool FFExpandableCard::event(QEvent* event) {
    // Card and header read their colours from the theme at paint time, so a palette change only
    // needs a repaint of both.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        update();
        header_->update();
    }
    return QWidget::event(event);
}

void FFExpandableCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // During a slide the cap is worked out again for the new width, since bodyHeight depends on
    // it; a settled card has a cap of 0 or none and needs no update.
    if (isAnimating()) {
        applyOpenness(openness_);
    }
}
