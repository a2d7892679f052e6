// The refusals a person meets when the backend says no: a colleague whose company's plan has no
// free seat is told so on the verification screen and stays there; a person with an address of
// a public mail provider (one the payment page's short list lets through) is told on the
// onboarding's company step that no company can be set up for it, and goes no further.

#include "journey_support.h"

#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/nav/ff_router.h"
#include "pages/corporate_onboarding/corporate_onboarding_widget.h"
#include "pages/payment_page/payment_page_widget.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"

namespace solvane::journey {
namespace {

const QString kNoFreeSeat = QStringLiteral(
    "Every seat of your company's plan is taken. Ask your company's administrator to free a seat "
    "or choose a larger plan, then press Continue again.");
const QString kPublicMailDomain = QStringLiteral(
    "No company can be set up with an address of a public mail provider. Sign up with your work "
    "email to set up your company.");

TEST_F(JourneyTest, AColleagueWhoseCompanyHasNoFreeSeatIsToldSoAndStays) {
    ASSERT_TRUE(startProgram());
    const JourneyUser mona = newUser(1);
    ASSERT_TRUE(signUpAndVerify(mona));
    ASSERT_TRUE(waitForNotice(kNoFreeSeat));
    ASSERT_TRUE(waitForText(kNoFreeSeat)) << "the answer stays on the screen";
    auto* screen = qobject_cast<Auth3VerifyemailWidget*>(page());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->seatLimitNote()->objectName(), QStringLiteral("s4e9tz2l"));
    EXPECT_EQ(router()->location(), QStringLiteral("/auth3Verifyemail"));
    // Pressed again, the answer is the same: no seat was taken by the first press.
    ASSERT_TRUE(click(QStringLiteral("mwajnc3i")));
    ASSERT_TRUE(waitForNotice(kNoFreeSeat));
    EXPECT_EQ(router()->location(), QStringLiteral("/auth3Verifyemail"));
}

TEST_F(JourneyTest, AnAddressOfAPublicMailProviderSetsUpNoCompany) {
    ASSERT_TRUE(startProgram());
    const JourneyUser omar = newSoloUser(QStringLiteral("web.de"));
    ASSERT_TRUE(signUpAndVerify(omar));
    ASSERT_NE(waitForPage<PaymentPageWidget>(), nullptr);
    ASSERT_TRUE(click(QStringLiteral("Team")));
    auto* onboarding = waitForPage<CorporateOnboardingWidget>();
    ASSERT_NE(onboarding, nullptr);
    ASSERT_TRUE(click(QStringLiteral("uiw4gz0h")));
    ASSERT_TRUE(type(QStringLiteral("4w4h6l7x"), QStringLiteral("Saleh Trading")));
    ASSERT_TRUE(type(QStringLiteral("yhh769oj"), QStringLiteral("saleh-trading.com")));
    ASSERT_TRUE(click(QStringLiteral("74orivup")));
    ASSERT_TRUE(waitForNotice(kPublicMailDomain));
    ASSERT_TRUE(waitForText(kPublicMailDomain)) << "the refusal stays on the company step";
    EXPECT_EQ(onboarding->model().step, 2);
    EXPECT_NE(find(QStringLiteral("74orivup")), nullptr);
    EXPECT_EQ(find(QStringLiteral("783vi9x4")), nullptr) << "the payment step is not reached";
}

} // namespace
} // namespace solvane::journey
