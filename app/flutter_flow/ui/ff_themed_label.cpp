/*
 * A plain-text QLabel styled by a theme text-style role and, given a text id, filled from the text
 * table; it follows theme changes always and language changes only with an id, so a label without
 * one keeps the text its screen sets.
 */
#include "flutter_flow/ui/ff_themed_label.h"

#include "flutter_flow/flutter_flow_theme.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_live_settings.h"

FFThemedLabel::FFThemedLabel(FFThemeTextStyle style, QString textId, QWidget* parent)
    : QLabel(parent)
    , style_(std::move(style))
    , textId_(std::move(textId)) {
    // Plain text, so a translated or screen-set text is never read as markup.
    setTextFormat(Qt::PlainText);
    if (!textId_.isEmpty()) {
        setObjectName(textId_);
        solvane::onLanguageChange(this, [this] { retranslate(); });
    }
    solvane::onThemeChange(this, [this] { retheme(); });
}

void FFThemedLabel::setStyle(FFThemeTextStyle style) {
    style_ = std::move(style);
    retheme();
}

void FFThemedLabel::retranslate() {
    setText(FFLocalizations::of().getText(textId_));
}

void FFThemedLabel::retheme() {
    // Without a style, the font and palette stay as the widget has them.
    if (!style_) {
        return;
    }
    const auto theme = FlutterFlowTheme::of();
    const TextStyle style = style_(*theme);
    setFont(style.toFont());
    QPalette pal = palette();
    // A style without its own colour falls back to the theme's primary text, set for both palette
    // roles a label may paint with.
    const QColor color = style.color.value_or(theme->primaryText());
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void FFThemedLabel::paintEvent(QPaintEvent* event) {
    // The helper reports whether it painted; only when it did not does the ordinary QLabel
    // painting run.
    if (!paintLabelInReadingDirection(this, text())) {
        QLabel::paintEvent(event);
    }
}
