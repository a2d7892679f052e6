#pragma once
// The corporate onboarding (route "CorporateOnboarding"): plan and period, company data,
// checkout with the wait for the backend's activation, the management key, and the summary.

#include "flutter_flow/guard.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/corporate_onboarding/corporate_onboarding_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <optional>

class FFButtonWidget;
class FFTapArea;
class FFLabel;
class FFTextField;
class QStackedLayout;
class StepNodeWidget;

class CorporateOnboardingWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    CorporateOnboardingWidget(std::optional<QString> selectedPlan, std::optional<QString> selectedPlanYearly,
                              std::optional<QString> planKey, QWidget* parent = nullptr);
    ~CorporateOnboardingWidget() override;

    CorporateOnboardingModel& model() const { return *model_; }
    void rebuild() override;
    void setStep(int step);

    // The buttons' actions.
    void continueFromCompany();
    QCoro::Task<> completeCheckout();
    QCoro::Task<> saveKey();

    // Texts shown on the summary step.
    QString readyPlanText() const;
    QString readyMaxUsersText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildPlanStep();
    QWidget* buildCompanyStep();
    QWidget* buildPaymentStep();
    QWidget* buildKeyStep();
    QWidget* buildReadyStep();
    QString priceText(bool annual) const;
    // Reads the company as the backend left it (plan, seats) for the summary.
    QCoro::Task<> refreshCompany(QString companyId);

    std::shared_ptr<CorporateOnboardingModel> model_;
    QString selectedPlan_;
    QString selectedPlanYearly_;
    std::optional<QString> planKey_;
    std::array<StepNodeWidget*, 5> nodes_{};
    QStackedLayout* steps_ = nullptr;
    std::vector<FFLabel*> dynamicTexts_;
    std::array<QWidget*, 2> periodBoxes_{};
    FFLabel* yearlyPrice_ = nullptr;
    FFLabel* freeMonth_ = nullptr;
    FFTextField* companyField_ = nullptr;
    FFTextField* domainField_ = nullptr;
    class ApiInputWidget* keyInput_ = nullptr;
    // The owner of the page's waits; the last member, so it goes first (see solvane::Lifetime).
    solvane::Lifetime lifetime_;
};
