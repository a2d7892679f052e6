/*
 * Builds a package card: a rounded FFPanel in the page colour with the name, the bold price and an
 * icon stacked in the centre. Selection shows only in the border, which setSelected switches
 * between the theme's secondary colour at 2 px and its alternate colour at 1 px.
 */
#include "components/package_card/package_card_widget.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"

#include <QVBoxLayout>

PackageCardWidget::PackageCardWidget(QString packageName, QString priceLabel, bool isSelected,
                                     QWidget* parent)
    : FFPanel([](const FlutterFlowTheme& t) { return t.primaryBackground(); }, 12, parent)
    , selected_(isSelected) {
    model_ = createModel<PackageCardModel>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(FFLabel::fixed(packageName, [](const FlutterFlowTheme& t) { return t.titleSmall(); }),
                      0, Qt::AlignHCenter);
    column->addWidget(FFLabel::fixed(priceLabel,
                                     [](const FlutterFlowTheme& t) {
                                         return t.titleLarge().override({.fontWeight = 700});
                                     }),
                      0, Qt::AlignHCenter);
    // The icon is added whatever the selection, so selected and unselected cards differ only in
    // their border.
    auto* check = new FFIconWidget(FFIcon{FFIconData{0xe86c}, 18, QColor(0xFFE99542)});
    column->addWidget(check, 0, Qt::AlignHCenter);
    // The first border comes from the same code as every later change.
    setSelected(isSelected);
}

void PackageCardWidget::setSelected(bool selected) {
    selected_ = selected;
    setBorder(selected ? FFThemeColor([](const FlutterFlowTheme& t) { return t.secondary(); })
                       : FFThemeColor([](const FlutterFlowTheme& t) { return t.alternate(); }),
              selected ? 2 : 1);
}
