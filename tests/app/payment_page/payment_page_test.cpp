// The payment page against the local backend: summary and fee, packages and the custom amount,
// checkout through the browser stand-in, the starter credit, and the corporate plan cards.

#include "billing_screen_fixture.h"

#include "components/balance_card/balance_card_widget.h"
#include "components/checkout_link/checkout_link_note.h"
#include "components/corp_card/corp_card_widget.h"
#include "components/package_card/package_card_widget.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_drop_down.h"
#include "pages/payment_page/payment_page_widget.h"

#include <QPlainTextEdit>

using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;

namespace {

class PaymentPageTest : public BillingScreenFixture {
protected:
    PaymentPageWidget* openPage() {
        open(QStringLiteral("/paymentPage"));
        return qobject_cast<PaymentPageWidget*>(router->currentPage());
    }
    QStringList summary(PaymentPageWidget* page) {
        return {page->packageCreditText(), page->serviceFeeText(), page->totalText()};
    }
    std::vector<bool> selection(PaymentPageWidget* page) {
        std::vector<bool> selected;
        for (PackageCardWidget* card : page->findChildren<PackageCardWidget*>()) {
            selected.push_back(card->isSelected());
        }
        return selected;
    }
    // Types into the custom amount field and lets the debounce run out.
    void typeAmount(PaymentPageWidget* page, const QString& text) {
        type(QStringLiteral("s9oo4wyq"), text);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !page->debouncer().isPending(PaymentPageWidget::customAmountKey()); }, 3000));
    }
    std::vector<double> checkoutAmounts() {
        std::vector<double> amounts;
        for (const auto& request : backend.server().requestsTo(functionPath("createCreditCheckoutSession"))) {
            amounts.push_back(nlohmann::json::parse(request.body)["data"]["creditAmount"].get<double>());
        }
        return amounts;
    }
    QColor errorColor() const { return FlutterFlowTheme::of()->error(); }
};

TEST_F(PaymentPageTest, SummaryStartsAtTwentyFiveAndFollowsPackagesAndTypedAmounts) {
    signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(summary(page), (QStringList{"$25.00", "$5.39", "$30.39"}));
    EXPECT_EQ(selection(page), (std::vector<bool>{false, false, false}));

    click(QStringLiteral("package2"));
    EXPECT_EQ(summary(page), (QStringList{"$35.00", "$7.43", "$42.43"}));
    EXPECT_EQ(selection(page), (std::vector<bool>{false, true, false}));

    struct Case {
        const char* typed;
        QStringList summary; // after the debounce
        QStringList notices;
    };
    const std::vector<Case> cases = {
        // A typed amount equal to a package is custom: no card lights up.
        {"35", {"$35.00", "$7.43", "$42.43"}, {}},
        {"1000", {"$1,000.00", "$204.66", "$1,204.66"}, {}},
        // Below the minimum: shown, with the refusal that checkout will repeat.
        {" 15 ", {"$15.00", "$3.35", "$18.35"}, {"Minimum amount is $20."}},
        {"19.99", {"$19.99", "$4.37", "$24.36"}, {"Minimum amount is $20."}},
        // No number, or no finite one: refused, and the amount in force stays what it was.
        {"abc", {"$19.99", "$4.37", "$24.36"}, {"Enter the amount as a number, such as 20 or 42.50."}},
        {"1e999", {"$19.99", "$4.37", "$24.36"}, {"Enter the amount as a number, such as 20 or 42.50."}},
        {"inf", {"$19.99", "$4.37", "$24.36"}, {"Enter the amount as a number, such as 20 or 42.50."}},
        {"nan", {"$19.99", "$4.37", "$24.36"}, {"Enter the amount as a number, such as 20 or 42.50."}},
        {"20", {"$20.00", "$4.37", "$24.37"}, {}},
        {"25000", {"$25,000.00", "$5,109.77", "$30,109.77"}, {"Maximum amount is $10,000.00."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        notices.notices.clear();
        typeAmount(page, QString::fromLatin1(c.typed));
        EXPECT_EQ(summary(page), c.summary);
        EXPECT_EQ(noticeTexts(), c.notices);
        for (const auto& notice : notices.notices) {
            EXPECT_EQ(notice.background, errorColor());
        }
        EXPECT_EQ(selection(page), (std::vector<bool>{false, false, false}));
    }
    // A package tap after a typed amount selects the card and leaves the field as typed.
    click(QStringLiteral("package3"));
    EXPECT_EQ(selection(page), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(control<QLineEdit>(QStringLiteral("s9oo4wyq"))->text(), QStringLiteral("25000"));
}

TEST_F(PaymentPageTest, KeystrokesInABurstUpdateTheSummaryOnceAfterTheLast) {
    signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    QLineEdit* field = control<QLineEdit>(QStringLiteral("s9oo4wyq"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("4"));
    QTest::qWait(8); // within the (scaled) 2 s
    QTest::keyClicks(field, QStringLiteral("2"));
    EXPECT_EQ(page->packageCreditText(), QStringLiteral("$25.00"));
    EXPECT_TRUE(page->debouncer().isPending(PaymentPageWidget::customAmountKey()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->packageCreditText() == QStringLiteral("$42.00"); }, 3000));
}

TEST_F(PaymentPageTest, CheckoutChargesTheAmountJustTypedOpensTheBrowserAndTheBalanceRises) {
    const std::string uid = signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    // The starter credit is claimed once on opening, and the balance follows the user document.
    auto* card = page->findChild<BalanceCardWidget*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->amountText() == QStringLiteral("$5.00"); }, 5000));

    // Typed and pressed at once, before the debounce ran: 42 is charged, not the 25 shown before.
    type(QStringLiteral("s9oo4wyq"), QStringLiteral("42"));
    click(QStringLiteral("wb9ghutb"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
    EXPECT_EQ(checkoutAmounts(), std::vector<double>{42.0});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(
        opened.front().startsWith(QString::fromStdString(backend.baseUrl()) + QStringLiteral("/checkout/")));
    EXPECT_EQ(page->model().lastCheckoutUrl, opened.front());
    // The payment page stays beneath the workspace; the paid credit reaches its balance card.
    EXPECT_EQ(router->depth(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->amountText() == QStringLiteral("$47.00"); }, 5000));
    EXPECT_TRUE(noticeTexts().isEmpty());
    Q_UNUSED(uid);
}

TEST_F(PaymentPageTest, RefusedAndFailedCheckoutsStayOnThePageWithANotice) {
    signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    struct Case {
        const char* name;
        QString typed;
        std::optional<ScriptedReply> reply; // none: no call expected
        QString notice;
        bool errorColour;
    };
    const std::vector<Case> cases = {
        {"below minimum", QStringLiteral("15"), std::nullopt,
         QStringLiteral("Minimum deposit is $20. Please select a higher package."), true},
        {"not a number typed just before", QStringLiteral("12abc"), std::nullopt,
         QStringLiteral("Enter the amount as a number, such as 20 or 42.50."), true},
        {"backend error", QStringLiteral("30"),
         ScriptedReply::json(500, {{"error", {{"status", "INTERNAL"}, {"message", "stripe down"}}}}),
         QStringLiteral("Couldn't start checkout."), false},
        {"empty address", QStringLiteral("30"), ScriptedReply::json(200, {{"result", {{"checkoutUrl", ""}}}}),
         QStringLiteral("Couldn't start checkout."), false},
        {"address that is not a web page", QStringLiteral("30"),
         ScriptedReply::json(200, {{"result", {{"checkoutUrl", "file:///etc/passwd"}}}}),
         QStringLiteral("Couldn't start checkout."), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            backend.server().script(functionPath("createCreditCheckoutSession"), {*c.reply});
        }
        const size_t callsBefore = checkoutAmounts().size();
        notices.notices.clear();
        type(QStringLiteral("s9oo4wyq"), c.typed);
        click(QStringLiteral("wb9ghutb"));
        ASSERT_TRUE(waitIdle(QStringLiteral("wb9ghutb")));
        ASSERT_FALSE(noticeTexts().isEmpty());
        EXPECT_EQ(noticeTexts().last(), c.notice);
        EXPECT_EQ(notices.notices.back().background == errorColor(), c.errorColour);
        EXPECT_EQ(checkoutAmounts().size() - callsBefore, c.reply ? 1u : 0u);
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(router->location(), QStringLiteral("/paymentPage"));
    }
    EXPECT_EQ(page->packageCreditText(), QStringLiteral("$30.00"));
}

// Where no browser can be started the checkout page is not on screen: the person stays on the
// page with its address to open by hand, and is not sent on as if paying.
TEST_F(PaymentPageTest, ACheckoutPageTheBrowserDidNotOpenLeavesItsAddressOnThePage) {
    signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    CheckoutLinkNote* note = page->checkoutLink();
    EXPECT_FALSE(note->isVisibleTo(page));
    browserOpens = false;
    type(QStringLiteral("s9oo4wyq"), QStringLiteral("30"));
    click(QStringLiteral("wb9ghutb"));
    ASSERT_TRUE(waitIdle(QStringLiteral("wb9ghutb")));
    EXPECT_EQ(router->location(), QStringLiteral("/paymentPage"));
    ASSERT_EQ(declined.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(note->isVisibleTo(page));
    EXPECT_EQ(note->address(), declined.front());
    auto* address = control<QPlainTextEdit>(QStringLiteral("checkoutAddress"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->toPlainText(), declined.front());
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_TRUE(
        address->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    EXPECT_NE(address->focusPolicy() & Qt::TabFocus, 0) << "reachable from the keyboard";

    // With a browser the next press goes through, and the address of the earlier press goes.
    browserOpens = true;
    click(QStringLiteral("wb9ghutb"));
    ASSERT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_FALSE(note->isVisibleTo(page));
}

// Whichever half's title wraps onto more lines, the balance card and the first plan card start
// level; and the custom amount field keeps a visible box while it has the focus.
TEST_F(PaymentPageTest, BothHalvesStartLevelAndTheCustomAmountKeepsItsBox) {
    signIn("sam@gmail.com");
    PaymentPageWidget* page = openPage();
    auto* balance = page->findChild<BalanceCardWidget*>();
    ASSERT_TRUE(balance);
    QWidget* firstPlan = control<QWidget>(QStringLiteral("plan_Team"));
    ASSERT_TRUE(firstPlan);
    for (const char* language : {"en", "ar"}) {
        for (const int width : {960, 1100, 1280, 1600}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(width));
            solvane::applyLanguage(createLocale(QString::fromLatin1(language)));
            window.resize(width, 820);
            QTest::qWait(20);
            EXPECT_EQ(balance->mapTo(page, QPoint()).y(), firstPlan->mapTo(page, QPoint()).y());
        }
    }
    solvane::applyLanguage(createLocale(QStringLiteral("en")));

    FFTextField* field = page->customAmountField();
    const QColor card = FlutterFlowTheme::of()->secondaryBackground();
    for (const bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        if (focused) {
            field->lineEdit()->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return field->lineEdit()->hasFocus(); }, 2000));
        }
        const QColor fill = field->boxFill();
        const bool outlined = field->boxBorder() && field->boxBorder()->color.alpha() > 0;
        EXPECT_TRUE((fill.alpha() == 255 && fill != card) || outlined) << "no box to be seen";
    }
}

TEST_F(PaymentPageTest, PlanCardsOpenTheOnboardingWithThePlanOrRefusePublicMail) {
    signIn("Sam@GMAIL.com");
    openPage();
    for (const char* card : {"plan_Team", "plan_Business", "plan_Enterprise", "plan_Enterprise Plus"}) {
        click(QString::fromLatin1(card));
    }
    EXPECT_EQ(noticeTexts(),
              QStringList(4, QStringLiteral("Corporate plans require a business domain email.")));
    EXPECT_EQ(router->location(), QStringLiteral("/paymentPage"));
    await(authManager().signOut());
}

TEST_F(PaymentPageTest, ACompanyAddressOpensTheOnboardingWithTheCardsPlan) {
    signIn("lead@haddad.ae");
    struct Case {
        const char* card;
        int tier; // -1: not the Team card
        QString location;
    };
    const std::vector<Case> cases = {
        {"plan_Team", -1, "/corporateOnboarding?planKey=team_one&selectedPlan=145&selectedPlanYearly=1595"},
        {"plan_Team", 2, "/corporateOnboarding?planKey=team_three&selectedPlan=435&selectedPlanYearly=4785"},
        {"plan_Enterprise", -1,
         "/corporateOnboarding?planKey=enterprise&selectedPlan=1799&selectedPlanYearly=19789"},
        {"plan_Enterprise Plus", -1,
         "/corporateOnboarding?planKey=enterprise_plus&selectedPlan=2999&selectedPlanYearly=32989"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        PaymentPageWidget* page = openPage();
        if (c.tier >= 0) {
            solvane::applyLanguage(createLocale(QStringLiteral("ar"))); // the tier is held, not its text
            page->teamCard()->model().selectedTierController->setValue(c.tier);
            EXPECT_EQ(page->teamCard()->priceText(), QStringLiteral("$435"));
            click(QStringLiteral("package1")); // a redraw of the page keeps the tier
            EXPECT_EQ(page->teamCard()->priceText(), QStringLiteral("$435"));
        } else {
            EXPECT_EQ(page->teamCard()->priceText(), QStringLiteral("$145"));
        }
        click(QString::fromLatin1(c.card));
        EXPECT_TRUE(waitLocation(c.location)) << router->location().toStdString();
        EXPECT_EQ(router->depth(), 2);
        solvane::applyLanguage(createLocale(QStringLiteral("en")));
    }
    EXPECT_TRUE(noticeTexts().isEmpty());
}

} // namespace
