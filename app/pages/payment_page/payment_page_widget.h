#pragma once
// The payment page (route "PaymentPage"): prepaid credit on the start half (balance, starter
// credit, custom amount, packages, summary with the service fee, checkout in the browser) and
// the corporate plan cards on the end half.

#include "custom_code/functions/corporate_plans.h"
#include "flutter_flow/debouncer.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"
#include "pages/payment_page/payment_page_model.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class FFButtonWidget;
class FFTapArea;
class FFLabel;
class FFTextField;
class PackageCardWidget;
class CorpCardWidget;
class CheckoutLinkNote;

class PaymentPageWidget : public QWidget, public FFRebuildable {
    Q_OBJECT
public:
    explicit PaymentPageWidget(QWidget* parent = nullptr);
    ~PaymentPageWidget() override;

    PaymentPageModel& model() const { return *model_; }
    void rebuild() override;

    // The debounced step of the custom amount field (also run at once before a checkout, so
    // the amount just typed is the one charged). False when the text was refused.
    bool applyCustomAmount();
    void selectPackage(double amount);
    // The "checkout" button's action.
    QCoro::Task<> checkout();
    // A tap on a plan card.
    void openPlan(const solvane::CorporatePlan& plan);

    // The texts the summary shows now.
    QString packageCreditText() const;
    QString serviceFeeText() const;
    QString totalText() const;
    FFTextField* customAmountField() const { return customField_; }
    CorpCardWidget* teamCard() const { return teamCard_; }
    // Shown when the browser did not open the checkout page.
    CheckoutLinkNote* checkoutLink() const { return checkoutLink_; }
    // The key of the custom amount's debounce.
    static QString customAmountKey() { return QStringLiteral("_model.txtCustomAmountTextController"); }
    FFDebouncer& debouncer() { return debouncer_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildCreditHalf();
    QWidget* buildPlansHalf();
    void levelTitles();

    std::shared_ptr<PaymentPageModel> model_;
    FFDebouncer debouncer_;
    FFTextField* customField_ = nullptr;
    FFLabel* creditTitle_ = nullptr;
    FFLabel* plansTitle_ = nullptr;
    PackageCardWidget* packages_[3] = {nullptr, nullptr, nullptr};
    FFLabel* packageCredit_ = nullptr;
    FFLabel* serviceFee_ = nullptr;
    FFLabel* total_ = nullptr;
    QWidget* starterLine_ = nullptr;
    CorpCardWidget* teamCard_ = nullptr;
    FFButtonWidget* checkoutButton_ = nullptr;
    CheckoutLinkNote* checkoutLink_ = nullptr;
    bool claimed_ = false;
};
