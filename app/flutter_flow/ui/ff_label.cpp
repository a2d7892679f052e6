#include "flutter_flow/ui/ff_label.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"

#include <QPainter>
#include <QStyle>

bool paintLabelInReadingDirection(QLabel* label, const QString& shown, bool singleLine) {
    const QString& text = label->text();
    if (text.isEmpty() || label->buddy() || label->indent() > 0 || label->frameWidth() > 0 ||
        !label->pixmap().isNull() ||
        (label->textInteractionFlags() &
         (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable))) {
        return false;
    }
    const Qt::TextFormat format = label->textFormat();
    if (format == Qt::RichText || format == Qt::MarkdownText ||
        (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        return false;
    }
    QPainter painter(label);
    const int margin = label->margin();
    const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = static_cast<int>(QStyle::visualAlignment(label->layoutDirection(), label->alignment()));
    flags |= text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    if (singleLine) {
        flags |= Qt::TextSingleLine;
    } else if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
    }
    label->style()->drawItemText(&painter, area, flags, label->palette(), label->isEnabled(), shown,
                                 label->foregroundRole());
    return true;
}

FFLabel::FFLabel(FFThemeTextStyle style, FFThemeColor color, QWidget* parent)
    : FFLabel(TextSource{}, std::move(style), std::move(color), parent) {}

FFLabel::FFLabel(TextSource text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent)
    : QLabel(parent)
    , text_(std::move(text))
    , style_(std::move(style))
    , color_(std::move(color)) {
    // Texts come from users and servers as well as from the text table: never read as markup.
    setTextFormat(Qt::PlainText);
    // The start side of the reading direction, whatever script the text itself is in.
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    solvane::onLanguageChange(this, [this] { refresh(); });
    solvane::onThemeChange(this, [this] { refresh(); });
}

FFLabel* FFLabel::fromId(const QString& textId, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    auto* label = new FFLabel(std::move(style), std::move(color), parent);
    label->setObjectName(textId);
    label->setTextId(textId);
    return label;
}

FFLabel* FFLabel::fixed(const QString& text, FFThemeTextStyle style, FFThemeColor color, QWidget* parent) {
    return new FFLabel([text] { return text; }, std::move(style), std::move(color), parent);
}

void FFLabel::setRole(FFThemeTextStyle style, FFThemeColor color) {
    style_ = std::move(style);
    color_ = std::move(color);
    refresh();
}

void FFLabel::setTextId(const QString& id) {
    textId_ = id;
    setTextSource(id.isEmpty() ? TextSource{}
                               : TextSource([id] { return FFLocalizations::of().getText(id); }));
}

void FFLabel::setTextSource(TextSource text) {
    text_ = std::move(text);
    refresh();
}

void FFLabel::refresh() {
    const auto theme = FlutterFlowTheme::of();
    const TextStyle style = style_ ? style_(*theme) : theme->bodyMedium();
    const QColor color = color_ ? color_(*theme) : style.color.value_or(theme->primaryText());
    setFont(style.toFont());
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    // Inside a button (a tap area) a label draws with the button's foreground role.
    pal.setColor(QPalette::ButtonText, color);
    setPalette(pal);
    // Without a source the screen sets the text itself.
    if (text_) {
        const QString text = text_();
        if (text != QLabel::text()) {
            setText(text);
        }
    }
    updateGeometry();
}

void FFLabel::setSingleLine(bool singleLine) {
    singleLine_ = singleLine;
    setWordWrap(!singleLine && wordWrap());
    setSizePolicy(singleLine ? QSizePolicy::Ignored : QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
    update();
}

QString FFLabel::shownText() const {
    if (!singleLine_) {
        return text();
    }
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize FFLabel::minimumSizeHint() const {
    if (!singleLine_) {
        return QLabel::minimumSizeHint();
    }
    return {0, QLabel::minimumSizeHint().height()};
}

void FFLabel::paintEvent(QPaintEvent* event) {
    if (paintLabelInReadingDirection(this, shownText(), singleLine_)) {
        return;
    }
    if (!singleLine_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.drawText(contentsRect(), static_cast<int>(align | Qt::TextSingleLine), shownText());
}
