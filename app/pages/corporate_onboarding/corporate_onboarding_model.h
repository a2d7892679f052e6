#pragma once
// The corporate onboarding's state: the step shown, the choices made on the way, the company
// written at checkout and what the backend answered.

#include "backend/schema/companies_record.h"
#include "components/onboarding/onboarding_components.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

#include <array>
#include <optional>

class CorporateOnboardingModel : public FlutterFlowModel {
public:
    int step = 1;
    bool isAnnual = true;
    bool keyConfigured = false;
    // The domain typed on the company step, as stored in the company document.
    QString domainText = QStringLiteral("Not Set");
    std::array<std::shared_ptr<StepNodeModel>, 5> stepNodeModels;
    std::array<std::shared_ptr<FeatureItemModel>, 6> featureItemModels;
    QPointer<QLineEdit> companyNameController;
    QPointer<QLineEdit> domainController;
    // The company this page created; a later checkout press reuses it while it is unpaid.
    std::optional<CompaniesRecord> createdCompany;
    std::optional<QString> checkoutUrl;
    std::optional<bool> activationResult;
    std::shared_ptr<ApiInputModel> openrouterModel;
    std::optional<QString> keySaveResult;

protected:
    void initState(QWidget*) override {
        for (auto& m : stepNodeModels) {
            m = std::make_shared<StepNodeModel>();
        }
        for (auto& m : featureItemModels) {
            m = std::make_shared<FeatureItemModel>();
        }
        openrouterModel = std::make_shared<ApiInputModel>();
    }
    void dispose() override {
        companyNameController.clear();
        domainController.clear();
        for (auto& m : stepNodeModels) {
            m->disposeModel();
        }
        for (auto& m : featureItemModels) {
            m->disposeModel();
        }
        openrouterModel->disposeModel();
    }
};
