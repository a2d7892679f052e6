#pragma once
// The pieces the settings page's cards share: the card surface, the divider, the common text
// button in the page's look, and the label button (NewSessionWidget) in a plain tap area.

#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/ff_theme_roles.h"
#include "flutter_flow/ui/flutter_flow_model.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QWidget>

#include <functional>
#include <memory>

class FFTapArea;
class NewSessionModel;
class QVBoxLayout;

// A rounded card on the theme's secondary background; its column holds the card's rows.
class SettingsCard : public FFPanel {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

private:
    QVBoxLayout* column_;
};

// A thin line across the column.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The common text button (busy guard and spinner) labelled by a text-table id, which is also its
// objectName; its text follows the language and its look the theme. `fill` defaults to the
// theme's primary colour; `radius` rounds its corners (0: square).
FFButtonWidget* makeSettingsButton(const QString& textId, FFAsyncCallback onPressed, FFThemeColor fill = {},
                                   double radius = 8);

// The label button: a NewSessionWidget handed `model` (its updates redraw through `redraw`),
// inside a plain tap area named by the label, objectName the text id. No busy guard.
FFTapArea* makeLabelButton(const QString& textId, const std::shared_ptr<NewSessionModel>& model,
                           std::function<void()> redraw, std::function<void()> onTap);
