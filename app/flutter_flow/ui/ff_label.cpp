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
    : QLabel(parent)
    , style_(std::move(style))
    , color_(std::move(color)) {
    solvane::onThemeChange(this, [this] { applyTheme(); });
    solvane::onLanguageChange(this, [this] { retranslate(); });
}

void FFLabel::setRole(FFThemeTextStyle style, FFThemeColor color) {
    style_ = std::move(style);
    color_ = std::move(color);
    applyTheme();
}

void FFLabel::setTextId(const QString& id) {
    textId_ = id;
    retranslate();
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

void FFLabel::applyTheme() {
    if (!style_) {
        return;
    }
    const auto theme = FlutterFlowTheme::of();
    const TextStyle style = style_(*theme);
    setFont(style.toFont());
    QPalette palette = this->palette();
    const QColor color = color_ ? color_(*theme) : style.color.value_or(theme->primaryText());
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
    updateGeometry();
}

void FFLabel::retranslate() {
    if (!textId_.isEmpty()) {
        setText(FFLocalizations::of().getText(textId_));
        updateGeometry();
    }
}
