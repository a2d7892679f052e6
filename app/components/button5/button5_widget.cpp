/*
 * Builds the "Save" button look. lookFor turns a variant and a size into an FFLabelBoxLook of
 * fill, label colour, border, corner radius and padding. The constructor hands that look to
 * FFLabelBox with an empty label, which only the language-change hook fills with the translated
 * text. The model is created with the widget and released in the destructor.
 */
#include "components/button5/button5_widget.h"

#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"

namespace {

constexpr QRgb kGreen = 0xFF1FA31C;
constexpr QRgb kOrange = 0xFFE99542;
constexpr QRgb kOutline = 0xFF2E3450;

} // namespace

FFLabelBoxLook Button5Widget::lookFor(const QString& variant, const QString& size) {
    FFLabelBoxLook look;
    look.textStyle = [](const FlutterFlowTheme& t) {
        return t.labelMedium().override({.fontSize = 15, .lineHeight = 1.4});
    };
    // Variants are compared as exact text; anything unmatched falls to the last branch and gets
    // the green fill.
    if (variant == QLatin1String("secondary")) {
        look.fill = fixedColor(QColor::fromRgba(kOrange));
        look.labelColor = [](const FlutterFlowTheme& t) { return t.onSecondary(); };
    } else if (variant == QLatin1String("outline")) {
        // Outline sets no fill, only a label colour and a fixed border.
        look.labelColor = [](const FlutterFlowTheme& t) { return t.primaryText(); };
        look.borderColor = fixedColor(QColor::fromRgba(kOutline));
    } else if (variant == QLatin1String("ghost")) {
        // Ghost sets only a label colour, so this look gives it neither fill nor border.
        look.labelColor = fixedColor(QColor::fromRgba(kGreen));
    } else if (variant == QLatin1String("destructive")) {
        look.fill = [](const FlutterFlowTheme& t) { return t.error(); };
        look.labelColor = fixedColor(Qt::white);
    } else {
        look.fill = fixedColor(QColor::fromRgba(kGreen));
        look.labelColor = [](const FlutterFlowTheme& t) { return t.onPrimary(); };
    }
    // Small is the only size with square corners.
    if (size == QLatin1String("small")) {
        look.radius = 0;
        look.padding = EdgeInsets::symmetric(16, 4);
    } else if (size.isEmpty() || size == QLatin1String("large")) {
        look.radius = 8;
        look.padding = EdgeInsets::symmetric(32, 16);
    } else {
        look.radius = 8;
        look.padding = EdgeInsets::symmetric(24, 8);
    }
    return look;
}

Button5Widget::Button5Widget(QString variant, QString size, QWidget* parent)
    : FFLabelBox(QString(), lookFor(variant, size), parent)
    , model_(createModel<Button5Model>(this)) {
    // The label is passed empty to FFLabelBox and is set only here, from the translation table.
    solvane::onLanguageChange(
        this, [this] { setLabel(FFLocalizations::of().getText(QStringLiteral("i7jzxg1k"))); });
}

Button5Widget::~Button5Widget() {
    // Releases the model created in the constructor's initializer list.
    model_->maybeDispose();
}
