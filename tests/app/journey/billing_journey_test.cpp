// The billing walks. A person on their own is handed to the payment page after the sign-up, gets
// the starter credit, types a custom amount, checks out in the browser (the local backend's
// checkout page completes the payment when it is opened) and finds the credit in the balance;
// the corporate plans are refused to an address of a public mail domain. A founder of a company
// not yet onboarded picks the Team plan and goes through the onboarding's steps to "Ready",
// the checkout paid in the browser and the company activated by the backend.

#include "journey_support.h"

#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "flutter_flow/ui/flutter_flow_widgets.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/corporate_onboarding/corporate_onboarding_widget.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/payment_page/payment_page_widget.h"
#include "pages/user_profile/user_profile_widget.h"

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>

namespace solvane::journey {
namespace {

class BillingWalk : public JourneyTest {
protected:
    QString labelText(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("(not shown)");
    }
    ::testing::AssertionResult waitForLabel(const QString& name, const QString& text) {
        if (QTest::qWaitFor([&] { return labelText(name) == text; }, kPatience)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << name.toStdString() << " shows \"" << labelText(name).toStdString() << "\", not \""
               << text.toStdString() << "\"";
    }
    // The browser loaded the `n`th page opened: a checkout page of the backend that took the payment.
    ::testing::AssertionResult paidInBrowser(int n) {
        const std::optional<BrowserVisit> visit = waitForBrowserVisit(n);
        if (!visit) {
            return ::testing::AssertionFailure()
                   << "the browser was not opened (" << browserVisits().size() << " pages opened)";
        }
        if (visit->url.host() != QUrl(QStringLiteral("http://") + address).host() ||
            !visit->url.path().startsWith(QStringLiteral("/checkout/")) || visit->status != 200 ||
            !visit->page.contains(QStringLiteral("Payment complete"))) {
            return ::testing::AssertionFailure()
                   << "the browser opened " << visit->url.toString().toStdString() << " (" << visit->status
                   << "): " << visit->page.toStdString();
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(BillingWalk, SoloUserBuysCreditWithACustomAmount) {
    ASSERT_TRUE(startProgram());
    const JourneyUser omar = newSoloUser();
    ASSERT_TRUE(signUpAndVerify(omar));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);

    // The starter credit is claimed when the page opens; the balance follows the user document.
    ASSERT_TRUE(waitForLabel(QStringLiteral("balanceAmount"), QStringLiteral("$5.00")));
    EXPECT_EQ(labelText(QStringLiteral("packageCreditAmount")), QStringLiteral("$25.00"));
    EXPECT_EQ(labelText(QStringLiteral("totalAmount")), QStringLiteral("$30.39"));

    // A package, then a custom amount: the summary follows what is in force.
    ASSERT_TRUE(click(QStringLiteral("Popular $35")));
    ASSERT_TRUE(waitForLabel(QStringLiteral("totalAmount"), QStringLiteral("$42.43")));
    ASSERT_TRUE(waitForText(QStringLiteral("US$5 Starter Credit Applied")));
    ASSERT_TRUE(type(QStringLiteral("s9oo4wyq"), QStringLiteral("15")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Minimum amount is $20.")));
    ASSERT_TRUE(waitForLabel(QStringLiteral("totalAmount"), QStringLiteral("$18.35")));
    ASSERT_TRUE(click(QStringLiteral("wb9ghutb")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Minimum deposit is $20. Please select a higher package.")));
    EXPECT_TRUE(browserVisits().isEmpty()) << "no checkout below the minimum";
    ASSERT_TRUE(type(QStringLiteral("s9oo4wyq"), QStringLiteral("42.50")));
    ASSERT_TRUE(waitForLabel(QStringLiteral("packageCreditAmount"), QStringLiteral("$42.50")));
    EXPECT_EQ(labelText(QStringLiteral("serviceFeeAmount")), QStringLiteral("$8.97"));
    EXPECT_EQ(labelText(QStringLiteral("totalAmount")), QStringLiteral("$51.47"));

    // The corporate plans need a business address.
    ASSERT_TRUE(click(QStringLiteral("Team")));
    ASSERT_TRUE(waitForNotice(QStringLiteral("Corporate plans require a business domain email.")));
    EXPECT_EQ(router()->location(), QStringLiteral("/paymentPage"));

    // Checkout: the checkout page opens in the browser, which pays it; the workspace comes on top.
    ASSERT_TRUE(click(QStringLiteral("wb9ghutb")));
    ASSERT_TRUE(paidInBrowser(1));
    ASSERT_TRUE(waitForHandOver(QStringLiteral("MultiPromptWorkspace")));
    EXPECT_EQ(browserVisits().size(), 1);

    // The balance holds the starter credit and the payment: on the settings page and on the
    // payment page opened from there.
    ASSERT_TRUE(click(QStringLiteral("Account")));
    ASSERT_NE(waitForPage<UserProfileWidget>(), nullptr);
    auto tileValue = [&] {
        const QList<QLabel*> labels = find(QStringLiteral("12uvcf1o"))
                                          ? find(QStringLiteral("12uvcf1o"))->findChildren<QLabel*>()
                                          : QList<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels) {
            texts << label->text();
        }
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileValue().contains(QStringLiteral("$47.50")); }, kPatience))
        << "the Current Balance tile shows " << tileValue().join(QStringLiteral(" | ")).toStdString();
    ASSERT_TRUE(click(QStringLiteral("Payment")));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);
    EXPECT_TRUE(waitForLabel(QStringLiteral("balanceAmount"), QStringLiteral("$47.50")));

    ASSERT_TRUE(logOut());
}

TEST_F(BillingWalk, FounderOnboardsTheCompanyToReady) {
    ASSERT_TRUE(startProgram());
    const JourneyUser lina = newFounder();
    ASSERT_TRUE(signUpAndVerify(lina));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);

    // The Team plan for 6 to 10 users.
    auto* tiers = qobject_cast<FFDropDownView*>(waitFor(QStringLiteral("5ukelgfv")));
    ASSERT_NE(tiers, nullptr);
    QTest::mouseClick(tiers, Qt::LeftButton, {}, tiers->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiers->menu() && tiers->menu()->isVisible(); }, kPatience));
    const qsizetype sixToTen = tiers->menu()->visibleLabels().indexOf(QStringLiteral("6-10 users"));
    ASSERT_GE(sixToTen, 0) << tiers->menu()->visibleLabels().join(QStringLiteral(", ")).toStdString();
    QTest::mouseClick(tiers->menu()->list()->viewport(), Qt::LeftButton, {},
                      tiers->menu()->entryRect(int(sixToTen)).center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tiers->shownText() == QStringLiteral("6-10 users"); }, kPatience));
    ASSERT_TRUE(click(QStringLiteral("Team")));
    ASSERT_NE(waitForPage<CorporateOnboardingWidget>(), nullptr);

    // Plan: monthly billing.
    ASSERT_TRUE(click(QStringLiteral("Monthly")));
    ASSERT_TRUE(click(QStringLiteral("uiw4gz0h")));
    // Company: a name alone is refused; with the domain it goes on.
    const QString domain = lina.email.section(QLatin1Char('@'), 1);
    ASSERT_TRUE(type(QStringLiteral("4w4h6l7x"), QStringLiteral("Qamar Logistics")));
    ASSERT_TRUE(click(QStringLiteral("74orivup")));
    ASSERT_TRUE(
        waitForNotice(QStringLiteral("\"Please enter both your company name and corporate domain.\"")));
    ASSERT_TRUE(type(QStringLiteral("yhh769oj"), domain));
    ASSERT_TRUE(click(QStringLiteral("74orivup")));
    // Payment: the checkout opens in the browser, which pays it; the backend activates the
    // company and the onboarding goes on to the key.
    ASSERT_NE(waitFor(QStringLiteral("783vi9x4")), nullptr);
    EXPECT_EQ(labelText(QStringLiteral("checkoutPrice")), QStringLiteral("$290/mo"));
    ASSERT_TRUE(click(QStringLiteral("783vi9x4")));
    ASSERT_TRUE(paidInBrowser(1));
    // Key: saved with the backend.
    ASSERT_TRUE(type(QStringLiteral("pdtz9niw"), QStringLiteral("sk-or-v1-0123456789abcdef0123")));
    ASSERT_TRUE(click(QStringLiteral("vt3lsj4t")));
    // Ready.
    ASSERT_TRUE(waitForText(QStringLiteral("Your Corporate Account is Active")));
    EXPECT_EQ(labelText(QStringLiteral("readyPlan")), QStringLiteral("Team (6-10 users)"));
    EXPECT_EQ(labelText(QStringLiteral("readyMaxUsers")), QStringLiteral("10"));
    EXPECT_EQ(labelText(QStringLiteral("readyDomain")), domain);
    EXPECT_EQ(labelText(QStringLiteral("readyApiStatus")), QStringLiteral("Configured (BYOK)"));
    ASSERT_TRUE(click(QStringLiteral("c1okzwbt")));
    ASSERT_TRUE(waitForHandOver(QStringLiteral("MultiPromptWorkspace")));
    EXPECT_EQ(router()->depth(), 1) << "the onboarding replaced the whole stack";

    // The founder now administers the company.
    ASSERT_TRUE(click(QStringLiteral("Account")));
    ASSERT_NE(waitForPage<UserProfileWidget>(), nullptr);
    ASSERT_TRUE(waitForLabel(QStringLiteral("sidebarType"), QStringLiteral("corp_admin")));
    ASSERT_TRUE(logOut());
}

// On a desktop where no browser can be started, neither checkout goes on as if its page were
// open: each leaves its address on the page, selectable, for the person to open by hand, and the
// corporate one waits for nothing. Paid by hand, the credit arrives and the onboarding goes on.
TEST_F(BillingWalk, WithoutABrowserEachCheckoutLeavesItsAddressToOpenByHand) {
    ASSERT_TRUE(startProgram());
    const JourneyUser lina = newFounder();
    ASSERT_TRUE(signUpAndVerify(lina));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);
    ASSERT_TRUE(waitForLabel(QStringLiteral("balanceAmount"), QStringLiteral("$5.00")));
    setBrowserStarts(false);
    auto addressShown = [&]() -> QString {
        auto* field = find<QPlainTextEdit>(QStringLiteral("Checkout address"));
        return field ? field->toPlainText() : QString();
    };
    auto openedByHand = [&](const QString& url) -> ::testing::AssertionResult {
        const auto [status, page] = openInBrowser(QUrl(url));
        if (status != 200 || !page.contains(QStringLiteral("Payment complete"))) {
            return ::testing::AssertionFailure()
                   << url.toStdString() << " (" << status << "): " << page.toStdString();
        }
        return ::testing::AssertionSuccess();
    };

    // Credit: the page stays, with the address.
    ASSERT_TRUE(click(QStringLiteral("Popular $35")));
    ASSERT_TRUE(click(QStringLiteral("wb9ghutb")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !addressShown().isEmpty(); }, kPatience))
        << "no address shown; location " << router()->location().toStdString();
    const QString creditCheckout = addressShown();
    EXPECT_TRUE(creditCheckout.startsWith(QStringLiteral("http://") + address + QStringLiteral("/checkout/")))
        << creditCheckout.toStdString();
    auto* shownField = find<QPlainTextEdit>(QStringLiteral("Checkout address"));
    EXPECT_TRUE(shownField->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    EXPECT_EQ(router()->location(), QStringLiteral("/paymentPage"));
    EXPECT_TRUE(browserVisits().isEmpty());
    ASSERT_TRUE(openedByHand(creditCheckout));
    EXPECT_TRUE(waitForLabel(QStringLiteral("balanceAmount"), QStringLiteral("$40.00")));

    // Corporate: the button is usable again at once, nothing waits on a page nobody sees.
    ASSERT_TRUE(click(QStringLiteral("Team")));
    ASSERT_NE(waitForPage<CorporateOnboardingWidget>(), nullptr);
    ASSERT_TRUE(click(QStringLiteral("uiw4gz0h")));
    ASSERT_TRUE(type(QStringLiteral("4w4h6l7x"), QStringLiteral("Qamar Logistics")));
    ASSERT_TRUE(type(QStringLiteral("yhh769oj"), lina.email.section(QLatin1Char('@'), 1)));
    ASSERT_TRUE(click(QStringLiteral("74orivup")));
    ASSERT_TRUE(click(QStringLiteral("783vi9x4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !addressShown().isEmpty(); }, kPatience));
    const QString corporateCheckout = addressShown();
    auto* checkout = find<FFPressable>(QStringLiteral("783vi9x4"));
    ASSERT_NE(checkout, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !checkout->busy(); }, kPatience))
        << "Complete Checkout spins on";
    EXPECT_NE(corporateCheckout, creditCheckout);
    EXPECT_TRUE(browserVisits().isEmpty());
    ASSERT_TRUE(openedByHand(corporateCheckout));
    ASSERT_TRUE(click(QStringLiteral("783vi9x4")));
    ASSERT_NE(waitFor(QStringLiteral("vt3lsj4t")), nullptr) << "the key step after paying by hand";
    EXPECT_TRUE(browserVisits().isEmpty());
}

} // namespace
} // namespace solvane::journey
