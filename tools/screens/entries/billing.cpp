// Gallery entries for billing: the payment page, each step of the corporate onboarding and
// the plan-change dialog.
#include "gallery.h"

#include "auth/auth_util.h"
#include "backend/schema/companies_record.h"
#include "components/checkout_link/checkout_link_note.h"
#include "components/corp_card/corp_card_widget.h"
#include "components/dialog_named_changeplandialog/dialog_named_changeplandialog_widget.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/ui/ff_label.h"
#include "pages/corporate_onboarding/corporate_onboarding_widget.h"
#include "pages/payment_page/payment_page_widget.h"

#include <QLineEdit>

using namespace solvane;

namespace {

// The onboarding of a Business plan, annual, at the given step with what the person entered
// on the way; its fades have played (the picture is still).
QWidget* onboardingAt(gallery::Context& context, int step) {
    const double scale = animationTimeScale();
    setAnimationTimeScale(0);
    context.afterShown([scale] { setAnimationTimeScale(scale); });
    auto* page = new CorporateOnboardingWidget(QStringLiteral("999"), QStringLiteral("10989"),
                                               QStringLiteral("business"));
    CorporateOnboardingModel& model = page->model();
    // What the person typed on the way.
    context.addData({QStringLiteral("Haddad Logistics"), QStringLiteral("haddad-logistics.com")});
    model.companyNameController->setText(QStringLiteral("Haddad Logistics"));
    model.domainController->setText(QStringLiteral("haddad-logistics.com"));
    if (step >= 3) {
        model.domainText = QStringLiteral("haddad-logistics.com");
    }
    if (step >= 5) {
        CompaniesRecordFields fields;
        fields.companyName = QStringLiteral("Haddad Logistics");
        fields.plan = QStringLiteral("business");
        fields.maxSeats = 50;
        fields.activeSeatsCount = 1;
        fields.subscriptionStatus = QStringLiteral("active");
        model.createdCompany = CompaniesRecord::getDocumentFromData(
            createCompaniesRecordData(fields), companyRef(QStringLiteral("gallery-company")));
        model.keyConfigured = true;
    }
    page->setStep(step);
    return page;
}

} // namespace

SOLVANE_GALLERY_FIXTURE("30-starter-credit", [](gallery::Fixture& fixture) {
    const gallery::FixtureUser& user = fixture.user;
    cachedUserRecord() =
        UsersRecord::getDocumentFromData(createUsersRecordData({.email = user.email,
                                                                .displayName = user.displayName,
                                                                .uid = user.uid,
                                                                .balance = user.balance,
                                                                .accountType = user.accountType,
                                                                .starterCreditGranted = true,
                                                                .starterCreditAmount = 5.0}),
                                         DocumentReference(QStringLiteral("users/") + user.uid));
});

SOLVANE_GALLERY_ENTRY("billing-payment-page", 1280, 820,
                      [](gallery::Context&) -> QWidget* { return new PaymentPageWidget(); });

SOLVANE_GALLERY_ENTRY("billing-payment-page-custom", 1280, 820, [](gallery::Context& context) -> QWidget* {
    auto* page = new PaymentPageWidget();
    page->model().txtCustomAmountTextController->setText(QStringLiteral("15"));
    page->applyCustomAmount();
    Q_UNUSED(context);
    return page;
});

// A package chosen (its card outlined and checked, the others plain) and the Team tier with the
// longest label.
SOLVANE_GALLERY_ENTRY("billing-payment-page-package", 1280, 820, [](gallery::Context&) -> QWidget* {
    auto* page = new PaymentPageWidget();
    page->selectPackage(35);
    if (auto* team = page->findChild<CorpCardWidget*>()) {
        team->model().selectedTierController->setValue(2);
    }
    return page;
});

// A checkout page the browser could not open: the address left on the page to open by hand.
const QString kCheckoutAddress = QStringLiteral(
    "https://checkout.example.com/c/pay/cs_live_a1B2c3D4e5F6g7H8i9J0kLmNoPqRsTuVwXyZ0123456789");

SOLVANE_GALLERY_ENTRY("billing-payment-page-checkout-not-opened", 1280, 900,
                      [](gallery::Context&) -> QWidget* {
                          auto* page = new PaymentPageWidget();
                          page->checkoutLink()->showAddress(kCheckoutAddress);
                          return page;
                      });

SOLVANE_GALLERY_ENTRY("billing-onboarding-1-plan", 1280, 820,
                      [](gallery::Context& context) -> QWidget* { return onboardingAt(context, 1); });
SOLVANE_GALLERY_ENTRY("billing-onboarding-2-company", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return onboardingAt(context, 2); });
// A person with an address of a public mail provider pressed Continue: the refusal stays on the
// step.
SOLVANE_GALLERY_ENTRY("billing-onboarding-2-company-public-mail", 1280, 760,
                      [](gallery::Context& context) -> QWidget* {
                          auto* page = static_cast<CorporateOnboardingWidget*>(onboardingAt(context, 2));
                          page->publicDomainNote()->show();
                          return page;
                      });
SOLVANE_GALLERY_ENTRY("billing-onboarding-3-payment", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return onboardingAt(context, 3); });
SOLVANE_GALLERY_ENTRY("billing-onboarding-3-payment-not-opened", 1280, 720,
                      [](gallery::Context& context) -> QWidget* {
                          auto* page = static_cast<CorporateOnboardingWidget*>(onboardingAt(context, 3));
                          page->checkoutLink()->showAddress(kCheckoutAddress);
                          return page;
                      });
SOLVANE_GALLERY_ENTRY("billing-onboarding-4-key", 1280, 720,
                      [](gallery::Context& context) -> QWidget* { return onboardingAt(context, 4); });
SOLVANE_GALLERY_ENTRY("billing-onboarding-5-ready", 1280, 820,
                      [](gallery::Context& context) -> QWidget* { return onboardingAt(context, 5); });

SOLVANE_GALLERY_ENTRY("billing-change-plan-dialog", 1000, 360, [](gallery::Context&) -> QWidget* {
    // The dialog on a page, with the yearly Enterprise Plus chosen.
    auto* sheet = new gallery::ControlSheet();
    auto* dialog = new DialogNamedChangeplandialogWidget();
    dialog->choose(5, true);
    sheet->addRow(QString(), dialog);
    return sheet;
});
