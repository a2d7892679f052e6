#pragma once
// The payment page's balance card: "Current Balance" above the signed-in user's balance, which
// follows every new user document, and the "Active" pill.

#include "flutter_flow/ui/ff_panel.h"
#include "flutter_flow/ui/flutter_flow_model.h"

class AuthUserStreamWidget;

class BalanceCardModel : public FlutterFlowModel {};

class BalanceCardWidget : public FFPanel {
    Q_OBJECT
public:
    explicit BalanceCardWidget(QWidget* parent = nullptr);
    // The amount shown now ("$12.50").
    QString amountText() const;

private:
    std::shared_ptr<BalanceCardModel> model_;
    AuthUserStreamWidget* amount_;
};

// The balance of the cached user document as the page shows it: "$" and two decimals with
// grouping; $0.00 without a document or a balance.
QString balanceText();
