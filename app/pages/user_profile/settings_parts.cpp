/*
 * Implements the shared pieces of the settings cards: the card panel with its padded column, a
 * divider that paints a one-pixel line, and two button factories. Both factories set the widget's
 * objectName to its text id and hook language changes so the label is fetched again from the
 * localization table. The settings button also rebuilds its options on theme changes.
 */
#include "pages/user_profile/settings_parts.h"

#include "components/new_session/new_session_widget.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_live_settings.h"
#include "flutter_flow/ui/ff_tap_area.h"

#include <QPainter>
#include <QVBoxLayout>

SettingsCard::SettingsCard(QWidget* parent)
    : FFPanel([](const FlutterFlowTheme& t) { return t.secondaryBackground(); }, 16, parent) {
    setBorder([](const FlutterFlowTheme& t) { return t.alternate().lighter(130); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 20, 24, 20);
    column_->setSpacing(12);
}

SettingsDivider::SettingsDivider(QWidget* parent)
    : QWidget(parent) {
    // 17 pixels high, so the line drawn at height()/2 = 8 has eight pixels above it and eight
    // below.
    setFixedHeight(17);
}

void SettingsDivider::paintEvent(QPaintEvent* event) {
    Q_UNUSED(event);
    QPainter painter(this);
    QColor line = FlutterFlowTheme::of()->secondaryText();
    // The theme colour is read at each paint, so the line follows theme changes without a hook.
    line.setAlphaF(0.3);
    painter.fillRect(QRect(0, height() / 2, width(), 1), line);
}

FFButtonWidget* makeSettingsButton(const QString& textId, FFAsyncCallback onPressed, FFThemeColor fill,
                                   double radius) {
    // The look is a lambda so the theme hook can call it again; it reads the current theme each
    // time, and an empty fill falls back to primary.
    const auto look = [fill, radius] {
        const auto theme = FlutterFlowTheme::of();
        FFButtonOptions options;
        options.height = 40;
        options.padding = EdgeInsets::symmetric(16, 0);
        options.color = fill ? fill(*theme) : theme->primary();
        options.textStyle = theme->titleSmall().override({.color = QColor(Qt::white), .fontSize = 14});
        options.borderRadius = BorderRadius::circular(radius);
        return options;
    };
    auto* button = new FFButtonWidget(FFLocalizations::of().getText(textId), std::move(onPressed), look());
    button->setObjectName(textId);
    solvane::onLanguageChange(button, [button, textId] {
        const QString label = FFLocalizations::of().getText(textId);
        button->setText(label);
        button->setAccessibleName(label);
    });
    solvane::onThemeChange(button, [button, look] { button->setOptions(look()); });
    return button;
}

FFTapArea* makeLabelButton(const QString& textId, const std::shared_ptr<NewSessionModel>& model,
                           std::function<void()> redraw, std::function<void()> onTap) {
    // face stays null unless wrapWithModel runs the builder; the language hook checks it before
    // setting the text.
    NewSessionWidget* face = nullptr;
    QWidget* wrapped = wrapWithModel(
        model,
        [&face, textId](QWidget* holder) -> QWidget* {
            face = new NewSessionWidget(FFLocalizations::of().getText(textId), holder);
            return face;
        },
        std::move(redraw));
    auto* area = new FFTapArea(wrapped, std::move(onTap));
    area->setObjectName(textId);
    solvane::onLanguageChange(area, [area, face, textId] {
        const QString label = FFLocalizations::of().getText(textId);
        area->setName(label);
        if (face) {
            face->setText(label);
        }
    });
    return area;
}
