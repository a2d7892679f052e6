#pragma once
// The payment page's state: the amount in force and where it came from, the custom amount
// field, the last checkout address and the models of its cards.

#include "components/balance_card/balance_card_widget.h"
#include "components/corp_card/corp_card_widget.h"
#include "components/package_card/package_card_widget.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>

class PaymentPageModel : public FlutterFlowModel {
public:
    // True when the amount in force came from the custom amount field, false for a package.
    bool isCustomAmount = false;
    // US dollars the summary shows and checkout buys.
    double selectedAmount = 25.0;
    std::shared_ptr<BalanceCardModel> balanceCardModel;
    // The custom amount field's editor (its text and focus); the page owns the widget.
    QPointer<QLineEdit> txtCustomAmountTextController;
    std::shared_ptr<PackageCardModel> packageCardModel1, packageCardModel2, packageCardModel3;
    std::optional<QString> lastCheckoutUrl;
    std::shared_ptr<CorpCardModel> corpCardModel;
    std::shared_ptr<CorpCardFULLModel> corpCardFULLModel1, corpCardFULLModel2, corpCardFULLModel3;

protected:
    void initState(QWidget*) override {
        balanceCardModel = std::make_shared<BalanceCardModel>();
        packageCardModel1 = std::make_shared<PackageCardModel>();
        packageCardModel2 = std::make_shared<PackageCardModel>();
        packageCardModel3 = std::make_shared<PackageCardModel>();
        corpCardModel = std::make_shared<CorpCardModel>();
        corpCardFULLModel1 = std::make_shared<CorpCardFULLModel>();
        corpCardFULLModel2 = std::make_shared<CorpCardFULLModel>();
        corpCardFULLModel3 = std::make_shared<CorpCardFULLModel>();
    }
    void dispose() override {
        for (const auto& child : std::initializer_list<std::shared_ptr<FlutterFlowModel>>{
                 balanceCardModel, packageCardModel1, packageCardModel2, packageCardModel3, corpCardModel,
                 corpCardFULLModel1, corpCardFULLModel2, corpCardFULLModel3}) {
            if (child) {
                child->disposeModel();
            }
        }
        txtCustomAmountTextController.clear();
    }
};
