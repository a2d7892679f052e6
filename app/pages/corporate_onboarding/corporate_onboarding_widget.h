#pragma once
// The corporate onboarding (route "CorporateOnboarding"): plan and period, company data,
// checkout with the wait for the backend's activation, the management key, and the summary.

#include "flutter_flow/guard.h"
#include "flutter_flow/ui/flutter_flow_animations.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/corporate_onboarding/corporate_onboarding_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <array>
#include <map>
#include <optional>

class CheckoutLinkNote;
class FFButtonWidget;
class FFTapArea;
class FFLabel;
class FFTextField;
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
    // The card of a step (1 to 5); only the current one is shown.
    QWidget* stepCard(int step) const { return stepCards_.at(static_cast<size_t>(step - 1)); }
    // The page's name at a step (which step it is), in the current language.
    static QString stepName(int step);
    AnimationInfo& animation(const QString& name) { return animationsMap_.at(name); }
    // Shown on the payment step when the browser did not open the checkout page.
    CheckoutLinkNote* checkoutLink() const { return checkoutLink_; }
    // Shown on the company step when the person's address is of a public mail provider, for whose
    // domain no company can be set up.
    FFLabel* publicDomainNote() const { return publicDomainNote_; }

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
    std::array<QWidget*, 5> stepCards_{};
    int shownStep_ = 0; // the step the cards showed at the last rebuild
    std::map<QString, AnimationInfo> animationsMap_;
    std::vector<FFLabel*> dynamicTexts_;
    std::array<QWidget*, 2> periodBoxes_{};
    FFLabel* yearlyPrice_ = nullptr;
    FFLabel* freeMonth_ = nullptr;
    FFTextField* companyField_ = nullptr;
    FFTextField* domainField_ = nullptr;
    class ApiInputWidget* keyInput_ = nullptr;
    CheckoutLinkNote* checkoutLink_ = nullptr;
    FFLabel* publicDomainNote_ = nullptr;
    // The owner of the page's waits; the last member, so it goes first (see solvane::Lifetime).
    solvane::Lifetime lifetime_;
};
