#pragma once
// One credit package of the payment page: its name and its price, outlined in the accent colour
// and with a small check mark while selected, in the divider colour and without the mark
// otherwise.

#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/flutter_flow_model.h"

class FFIconWidget;

class PackageCardModel : public FlutterFlowModel {};

class PackageCardWidget : public FFPanel {
    Q_OBJECT
public:
    PackageCardWidget(QString packageName, QString priceLabel, bool isSelected, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool showsCheckMark() const;

private:
    std::shared_ptr<PackageCardModel> model_;
    bool selected_;
    FFIconWidget* check_;
};
