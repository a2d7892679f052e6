/*
 * Draws the label button itself: a flat blue fill and the centred label in the theme's labelMedium
 * style with a line height of 1.2. sizeHint measures the shown text with the same font the painter
 * uses and adds the padding, so the box fits its label. A language change re-reads the default
 * text and asks for a new layout; a theme change only repaints.
 */
#include "components/new_session/new_session_widget.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr double kLineHeight = 1.2;
// The translation key of the label used when text_ is empty.
const char* const kDefaultTextId = "2kcp8gac"; // "New Session"

TextStyle labelStyle() {
    const auto theme = FlutterFlowTheme::of();
    return theme->labelMedium().override({.color = theme->primaryText(), .lineHeight = kLineHeight});
}

} // namespace

NewSessionWidget::NewSessionWidget(QString text, QWidget* parent)
    : QWidget(parent)
    , model_(createModel<NewSessionModel>(this))
    , text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    solvane::onLanguageChange(this, [this] { refresh(); });
    solvane::onThemeChange(this, [this] { update(); });
    refresh();
}

NewSessionWidget::~NewSessionWidget() {
    model_->maybeDispose();
}

void NewSessionWidget::setText(QString text) {
    text_ = std::move(text);
    refresh();
}

QString NewSessionWidget::shownText() const {
    // The fallback is looked up on each call rather than stored, so it follows the current
    // language.
    return text_.isEmpty() ? FFLocalizations::of().getText(QString::fromLatin1(kDefaultTextId)) : text_;
}

void NewSessionWidget::refresh() {
    setAccessibleName(shownText());
    updateGeometry();
    update();
}

QSize NewSessionWidget::sizeHint() const {
    const TextStyle style = labelStyle();
    const QFontMetricsF metrics(fontForText(style.toFont(), shownText()));
    // The line takes the larger of the font's metric height and the font size times 1.2. For
    // example, a 14 px font with a 17 px metric height gives max(17, 16.8) = 17. A style with no
    // size falls back to the metric height.
    const double lineHeight =
        std::max(metrics.height(), style.fontSize.value_or(metrics.height()) * kLineHeight);
    // Both sizes are rounded up so the text never loses a fraction of a pixel. For example, an
    // advance of 83.2 gives 84 + 32 = 116 wide, and a 17 px line gives 17 + 20 = 37 high.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(shownText()))) + 2 * kHorizontalPadding,
            static_cast<int>(std::ceil(lineHeight)) + 2 * kVerticalPadding};
}

QSize NewSessionWidget::minimumSizeHint() const {
    // A zero width lets layouts shrink the box below its label, while the height stays that of one
    // line.
    return {0, sizeHint().height()};
}

void NewSessionWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kFillColor));
    const TextStyle style = labelStyle();
    painter.setFont(fontForText(style.toFont(), shownText()));
    // Falls back to black when the style carries no colour.
    painter.setPen(style.color.value_or(Qt::black));
    // Centred on one line; a label wider than the box is clipped by the box, not wrapped.
    painter.setClipRect(rect());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shownText());
}
