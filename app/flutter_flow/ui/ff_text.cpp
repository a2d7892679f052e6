/*
 * Builds the theme-following text label and the rounded panel. FFText keeps three sources, for
 * text, style and colour, and refresh() reads all of them again; the constructor hooks refresh to
 * each language and theme change, and setTextSource and setLook call it at once. fromId and fixed
 * wrap a text-table lookup or a constant string as the text source. FFPanel stores its fill,
 * outline and radius as theme roles and resolves them only in paintEvent, so a theme change needs
 * just a repaint.
 */
#include "flutter_flow/ui/ff_text.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QPainter>
#include <QPainterPath>

FFText::FFText(TextSource text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent)
    : QLabel(parent)
    , text_(std::move(text))
    , style_(std::move(style))
    , color_(std::move(color)) {
    setTextFormat(Qt::PlainText);
    // The start side of the reading direction, whatever script the text itself is in.
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    solvane::onLanguageChange(this, [this] { refresh(); });
    solvane::onThemeChange(this, [this] { refresh(); });
}

FFText* FFText::fromId(const QString& textId, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    // The lookup runs at every refresh, so a language change reads the id's text in the new
    // language.
    auto* label = new FFText([textId] { return FFLocalizations::of().getText(textId); }, std::move(style),
                             std::move(color), parent);
    label->setObjectName(textId);
    return label;
}

FFText* FFText::fixed(const QString& text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    return new FFText([text] { return text; }, std::move(style), std::move(color), parent);
}

void FFText::setTextSource(TextSource text) {
    text_ = std::move(text);
    refresh();
}

void FFText::setLook(FFThemeTextStyle style, FFThemeColor color) {
    style_ = std::move(style);
    color_ = std::move(color);
    refresh();
}

void FFText::refresh() {
    const auto theme = FlutterFlowTheme::of();
    const TextStyle style = style_ ? style_(*theme) : theme->bodyMedium();
    // An explicit colour wins, then the style's own colour, then the theme's primary text.
    const QColor color = color_ ? color_(*theme) : style.color.value_or(theme->primaryText());
    setFont(style.toFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    // Inside a button (a tap area) a label draws with the button's foreground role.
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
    const QString text = text_ ? text_() : QString();
    // Skips setText when the text is unchanged, as on a refresh that only changes the theme.
    if (text != QLabel::text()) {
        setText(text);
    }
}

FFPanel::FFPanel(FFThemeColor fill, double radius, QWidget* parent)
    : QWidget(parent)
    , fill_(std::move(fill))
    , radius_(radius) {}

void FFPanel::setFill(FFThemeColor fill) {
    fill_ = std::move(fill);
    update();
}

void FFPanel::setBorder(FFThemeColor color, double width) {
    border_ = std::move(color);
    borderWidth_ = width;
    update();
}

void FFPanel::setRadius(double radius) {
    radius_ = radius;
    update();
}

bool FFPanel::event(QEvent* event) {
    if (event->type() == solvane::themeChangeEventType()) {
        update();
    }
    return QWidget::event(event);
}

void FFPanel::paintEvent(QPaintEvent*) {
    const auto theme = FlutterFlowTheme::of();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool outlined = border_ && borderWidth_ > 0;
    // Insetting by half the stroke width keeps the centred outline inside the widget: a width of 2
    // insets the box 1 px on each side.
    const double inset = outlined ? borderWidth_ / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, radius_, radius_);
    if (fill_) {
        painter.fillPath(path, fill_(*theme));
    }
    if (outlined) {
        painter.setPen(QPen(border_(*theme), borderWidth_));
        painter.drawPath(path);
    }
}

void FFText::paintEvent(QPaintEvent* event) {
    // Falls back to QLabel's own painting when paintLabelInReadingDirection returns false.
    if (!paintLabelInReadingDirection(this, text())) {
        QLabel::paintEvent(event);
    }
}
