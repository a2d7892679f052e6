// The pure parts of billing: the fee, the typed amount, checkout addresses and the plan catalogue.

#include "custom_code/actions/billing_actions.h"
#include "custom_code/functions/corporate_plans.h"
#include "flutter_flow/flutter_flow_util.h"

#include <gtest/gtest.h>

using namespace solvane;

// Every row keeps the total equal to the amount plus the fee (25 + 5.39 = 30.39), and formatNumber
// adds the thousands separator only from 1,000 up, as in "$1,204.66".
TEST(CreditFee, TotalsAndFeesAsThePageShowsThem) {
    struct Case {
        double amount;
        const char* fee;
        const char* total;
    };
    for (const Case& c :
         {Case{15, "$3.35", "$18.35"}, Case{20, "$4.37", "$24.37"}, Case{25, "$5.39", "$30.39"},
          Case{35, "$7.43", "$42.43"}, Case{50, "$10.50", "$60.50"}, Case{1000, "$204.66", "$1,204.66"}}) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(formatNumber(creditServiceFee(c.amount), QStringLiteral("$")), QString::fromLatin1(c.fee));
        EXPECT_EQ(formatNumber(creditCheckoutTotal(c.amount), QStringLiteral("$")),
                  QString::fromLatin1(c.total));
    }
}

// Blank or whitespace-only text counts as empty, and surrounding spaces are ignored. Exponents and
// negatives read as amounts. Trailing letters, infinities, NaN and overflow (1e999) are invalid
// with amount 0.
TEST(TypedCreditAmount, NumbersEmptyAndRefusedTexts) {
    using Kind = TypedCreditAmount::Kind;
    struct Case {
        const char* text;
        Kind kind;
        double amount;
    };
    for (const Case& c :
         {Case{"", Kind::empty, 0}, Case{" \t ", Kind::empty, 0}, Case{" 42.5 ", Kind::amount, 42.5},
          Case{"1e3", Kind::amount, 1000}, Case{"-5", Kind::amount, -5}, Case{"abc", Kind::invalid, 0},
          Case{"12abc", Kind::invalid, 0}, Case{"inf", Kind::invalid, 0}, Case{"-infinity", Kind::invalid, 0},
          Case{"nan", Kind::invalid, 0}, Case{"1e999", Kind::invalid, 0}}) {
        SCOPED_TRACE(c.text);
        const TypedCreditAmount typed = readTypedCreditAmount(QString::fromLatin1(c.text));
        EXPECT_EQ(typed.kind, c.kind);
        // Exact equality of doubles holds here because every expected amount is exactly
        // representable.
        EXPECT_EQ(typed.amount, c.amount);
    }
}

// Only http or https in any letter case, followed by a host, is accepted. A bare scheme, a
// scheme-relative "//" address or a host with no scheme is refused.
TEST(CheckoutAddress, OnlyAbsoluteWebAddressesGoToTheBrowser) {
    for (const char* ok :
         {"https://checkout.stripe.com/c/pay/cs_1", "http://127.0.0.1:5001/checkout/x", "HTTPS://A.B/"}) {
        EXPECT_TRUE(isWebAddress(QString::fromLatin1(ok))) << ok;
    }
    for (const char* refused : {"", "file:///etc/passwd", "javascript:alert(1)", "smb://host/share",
                                "https://", "//evil.example/x", "checkout.stripe.com/x"}) {
        EXPECT_FALSE(isWebAddress(QString::fromLatin1(refused))) << refused;
    }
}

TEST(CorporatePlanCatalogue, KeysPricesSeatsAndVariants) {
    const auto plans = corporatePlans();
    ASSERT_EQ(plans.size(), 6u);
    // Starting at 1, the first plan must begin at two seats.
    int previousMax = 1;
    for (const CorporatePlan& plan : plans) {
        SCOPED_TRACE(plan.key);
        // The annual price is eleven monthly payments, e.g. 1799 × 11 = 19789.
        EXPECT_EQ(plan.annual, plan.monthly * 11);
        EXPECT_EQ(plan.minSeats, previousMax + 1); // the ranges follow on without a gap
        previousMax = plan.maxSeats;
        // Both variant keys of a plan must resolve back to that same plan.
        EXPECT_EQ(corporatePlanByKey(plan.variantKey(true))->planKey(), plan.planKey());
        EXPECT_EQ(corporatePlanByKey(plan.variantKey(false))->planKey(), plan.planKey());
    }
    EXPECT_EQ(plans[4].variantKey(false), QStringLiteral("enterprise_monthly"));
    EXPECT_EQ(plans[0].displayName(), QStringLiteral("Team (2-5 users)"));
    // Card prices are whole dollars without a thousands separator.
    EXPECT_EQ(planCardPrice(plans[4].monthly), QStringLiteral("$1799"));
    // A bare plan key or an unknown period suffix finds no plan.
    EXPECT_FALSE(corporatePlanByKey(QStringLiteral("team")));
    EXPECT_FALSE(corporatePlanByKey(QStringLiteral("business_weekly")));
}
