#pragma once
// One credit package of the payment page: its name, its price and a small check mark, outlined
// in the accent colour while selected and in the divider colour otherwise.

#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/flutter_flow_model.h"

class PackageCardModel : public FlutterFlowModel {};

class PackageCardWidget : public FFPanel {
    Q_OBJECT
public:
    PackageCardWidget(QString packageName, QString priceLabel, bool isSelected, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

private:
    std::shared_ptr<PackageCardModel> model_;
    bool selected_;
};
