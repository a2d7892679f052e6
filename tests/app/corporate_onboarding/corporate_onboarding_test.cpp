// The corporate onboarding against the local backend: the five steps walked to "Ready", the
// company and user documents it writes, one company however often checkout is pressed, failed
// steps that stay put with a notice, and a late activation that moves nobody.

#include "billing_screen_fixture.h"

#include "components/checkout_link/checkout_link_note.h"
#include "components/onboarding/onboarding_components.h"
#include "custom_code/actions/wait_for_company_activation.h"
#include "flutter_flow/internationalization.h"
#include "flutter_flow/ui/ff_label.h"
#include "flutter_flow/ui/ff_text_field.h"
#include "flutter_flow/ui/flutter_flow_animations.h"

#include "pages/corporate_onboarding/corporate_onboarding_widget.h"

#include <QPlainTextEdit>

using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;
namespace fs = solvane::local_backend::fs;

namespace {

const QString kBusinessAnnual =
    QStringLiteral("/corporateOnboarding?planKey=business&selectedPlan=999&selectedPlanYearly=10989");

class CorporateOnboardingTest : public BillingScreenFixture {
protected:
    void SetUp() override {
        BillingScreenFixture::SetUp();
        solvane::setActivationWaitTimings({std::chrono::milliseconds(1500), std::chrono::milliseconds(20)});
    }
    void TearDown() override {
        solvane::setActivationWaitTimings({});
        BillingScreenFixture::TearDown();
    }
    CorporateOnboardingWidget* openPage(const QString& location = kBusinessAnnual) {
        open(location);
        return qobject_cast<CorporateOnboardingWidget*>(router->currentPage());
    }
    QString shown(const QString& id) { return control<QLabel>(id)->text(); }
    // Fills the company step and continues to the payment step.
    void toPaymentStep(CorporateOnboardingWidget* page) {
        click(QStringLiteral("uiw4gz0h"));
        type(QStringLiteral("4w4h6l7x"), QStringLiteral("Haddad Logistics"));
        type(QStringLiteral("yhh769oj"), QStringLiteral("@Haddad-Logistics.com "));
        click(QStringLiteral("74orivup"));
        ASSERT_EQ(page->model().step, 3);
    }
    // Pays the checkout page at `url` in the browser, then presses "Complete Checkout" again,
    // which finds the one company active and moves on to the key.
    void payAndPressAgain(CorporateOnboardingWidget* page, const QString& url) {
        pay(url);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return fs::getString(companies().front().second, "subscription_status") ==
                       std::string("active");
            },
            3000));
        click(QStringLiteral("783vi9x4"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().step == 4; }, 5000));
        EXPECT_EQ(companies().size(), 1u);
    }
};

// The company's domain is the administrator's own e-mail domain, never the typed one (anyone
// could type a domain they do not hold); step 5 still shows what was typed.
TEST_F(CorporateOnboardingTest, FiveStepsFromPlanToReadyWriteTheCompanyWithTheAdministratorsDomain) {
    const std::string uid = signIn("lead@haddad.ae");
    CorporateOnboardingWidget* page = openPage();
    ASSERT_TRUE(page);
    // Step 1: the plan by name, annual first with its month free; monthly shows one price.
    EXPECT_EQ(shown(QStringLiteral("selectedPlanName")), QStringLiteral("Business (16-50 users)"));
    EXPECT_EQ(shown(QStringLiteral("priceYearly")), QStringLiteral("$10989/yr"));
    EXPECT_EQ(shown(QStringLiteral("priceMonthly")), QStringLiteral("$999/mo"));
    click(QStringLiteral("k0e5sd5d"));
    EXPECT_FALSE(page->model().isAnnual);
    EXPECT_FALSE(control<QLabel>(QStringLiteral("priceMonthly"))
                     ->parentWidget()
                     ->findChild<QLabel*>(QStringLiteral("priceYearly"))
                     ->isVisible());
    click(QStringLiteral("tbnrq7iy"));
    ASSERT_TRUE(page->model().isAnnual);

    // Step 2 refuses missing or blank texts with the quoted notice, then continues.
    click(QStringLiteral("uiw4gz0h"));
    ASSERT_EQ(page->model().step, 2);
    type(QStringLiteral("4w4h6l7x"), QStringLiteral(" "));
    type(QStringLiteral("yhh769oj"), QStringLiteral("haddad.ae"));
    click(QStringLiteral("74orivup"));
    EXPECT_EQ(page->model().step, 2);
    EXPECT_EQ(noticeTexts(), QStringList{"\"Please enter both your company name and corporate domain.\""});
    type(QStringLiteral("4w4h6l7x"), QStringLiteral("Haddad Logistics"));
    type(QStringLiteral("yhh769oj"), QStringLiteral("@Haddad-Logistics.com "));
    click(QStringLiteral("74orivup"));
    ASSERT_EQ(page->model().step, 3);
    EXPECT_EQ(shown(QStringLiteral("checkoutPrice")), QStringLiteral("$10989/yr"));

    // Step 3: the company is written, the user becomes its administrator, the browser pays the
    // checkout, the backend activates the company and the page moves to the key step.
    click(QStringLiteral("783vi9x4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().step == 4; }, 8000))
        << noticeTexts().join('|').toStdString();
    const auto written = companies();
    ASSERT_EQ(written.size(), 1u);
    const auto& [companyId, company] = written.front();
    EXPECT_EQ(fs::getString(company, "company_name"), "Haddad Logistics");
    EXPECT_EQ(fs::getString(company, "domain"), "haddad.ae");
    EXPECT_EQ(fs::getString(company, "admin_uid"), uid);
    EXPECT_EQ(fs::getString(company, "plan"), "business");
    EXPECT_EQ(fs::getString(company, "subscription_status"), "active");
    EXPECT_EQ(userText(uid, "account_type"), "corp_admin");
    EXPECT_EQ(userText(uid, "company_id"), companyId);
    ASSERT_EQ(opened.size(), 1);
    const auto checkout = backend.server().requestsTo(functionPath("createCorporateCheckout"));
    ASSERT_EQ(checkout.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(checkout.front().body)["data"],
              (nlohmann::json{{"companyId", companyId}, {"plan", "business"}, {"isAnnual", true}}));

    // Step 4: a refused key keeps the step; an accepted one is sent trimmed, cleared and step 5 shows.
    type(QStringLiteral("pdtz9niw"), QStringLiteral("not-a-key"));
    click(QStringLiteral("vt3lsj4t"));
    ASSERT_TRUE(waitIdle(QStringLiteral("vt3lsj4t")));
    EXPECT_EQ(page->model().step, 4);
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("That key was not accepted"));
    const std::string key = "sk-or-v1-management-0123456789abcdef";
    type(QStringLiteral("pdtz9niw"),
         QStringLiteral("  ") + QString::fromStdString(key) + QStringLiteral(" "));
    click(QStringLiteral("vt3lsj4t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().step == 5; }, 5000));
    {
        std::lock_guard lock(backend.state().mutex);
        EXPECT_EQ(backend.state().provisioningKeyDigests[companyId],
                  solvane::local_backend::BackendState::keyDigest(key));
    }
    EXPECT_TRUE(page->model().openrouterModel->textController->text().isEmpty());
    EXPECT_FALSE(noticeTexts().join('|').contains(QString::fromStdString(key)));

    // Step 5: the plan by name, the seats the backend gave it, the typed domain, the key.
    EXPECT_EQ(shown(QStringLiteral("readyPlan")), QStringLiteral("Business (16-50 users)"));
    EXPECT_EQ(shown(QStringLiteral("readyMaxUsers")), QStringLiteral("50"));
    EXPECT_EQ(shown(QStringLiteral("readyDomain")), QStringLiteral("haddad-logistics.com"));
    EXPECT_EQ(shown(QStringLiteral("readyApiStatus")), QStringLiteral("Configured (BYOK)"));
    click(QStringLiteral("c1okzwbt"));
    EXPECT_TRUE(waitLocation(QStringLiteral("/multiPromptWorkspace")));
    EXPECT_EQ(router->depth(), 1);
}

TEST_F(CorporateOnboardingTest, PressingCheckoutAgainKeepsOneCompanyAndAnUnpaidWaitStaysOnPayment) {
    const std::string uid = signIn("lead@haddad.ae");
    payOnOpen = false; // the person never pays in the browser
    CorporateOnboardingWidget* page = openPage();
    toPaymentStep(page);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        notices.notices.clear();
        click(QStringLiteral("783vi9x4"));
        ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4"), 5000));
        EXPECT_EQ(page->model().step, 3);
        EXPECT_EQ(noticeTexts(),
                  QStringList{"The payment has not been confirmed yet. Finish it in the browser, then "
                              "press Complete Checkout again."});
    }
    const auto written = companies();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(fs::getString(written.front().second, "subscription_status"), "pending_payment");
    EXPECT_EQ(userText(uid, "company_id"), written.front().first);
    EXPECT_EQ(opened.size(), 2);
    // Paying the second checkout page now and pressing again moves on without another company.
    payAndPressAgain(page, opened.last());
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(CorporateOnboardingTest, AFailedStepShowsANoticeAndStaysOnPayment) {
    signIn("lead@haddad.ae");
    struct Case {
        const char* name;
        std::string path;
        ScriptedReply reply;
        QString notice;
    };
    const std::string documentRoot =
        "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents";
    const std::vector<Case> cases = {
        {"company document refused", documentRoot + "/companies",
         ScriptedReply::json(
             403, {{"error", {{"code", 403}, {"status", "PERMISSION_DENIED"}, {"message", "no"}}}}),
         QStringLiteral("Couldn't save your company. Please try again.")},
        {"checkout call fails", functionPath("createCorporateCheckout"),
         ScriptedReply::json(500, {{"error", {{"status", "INTERNAL"}, {"message", "stripe down"}}}}),
         QStringLiteral("Couldn't start checkout.")},
        {"checkout address not a web page", functionPath("createCorporateCheckout"),
         ScriptedReply::json(200, {{"result", {{"checkoutUrl", "javascript:alert(1)"}}}}),
         QStringLiteral("Couldn't start checkout.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CorporateOnboardingWidget* page = openPage();
        toPaymentStep(page);
        backend.server().script(c.path, {c.reply});
        notices.notices.clear();
        click(QStringLiteral("783vi9x4"));
        ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4")));
        EXPECT_EQ(noticeTexts(), QStringList{c.notice});
        EXPECT_EQ(page->model().step, 3);
        EXPECT_TRUE(opened.isEmpty());
        backend.server().clearScripts();
    }
}

// A company is set up only for the domain of the person's own address. For an address of a public
// mail provider (the maintained list, beyond the payment page's short one) the company step says
// so, in the page's language, stays on screen, and nothing is written; a business address goes on.
TEST_F(CorporateOnboardingTest, AnAddressOfAPublicMailProviderStopsAtTheCompanyStep) {
    struct Case {
        const char* email;
        const char* language;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"lead@web.de", "en", true},
        {"lead@yahoo.co.uk", "ar", true},
        {"Lead@GMail.COM", "en", true},
        {"lead@mail.ru", "ar", true},
        {"lead@haddad.ae", "en", false},
        {"lead@gmail.com.haddad.ae", "ar", false},
        // Other spellings of listed domains: Unicode, a trailing dot, full-width letters.
        {"lead@yahóo.com", "en", true},
        {"lead@GMAIL.com.", "ar", true},
        {"lead@\xef\xbd\x97"
         "eb.de",
         "en", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email);
        FFLocalizations::setCurrentLocale(createLocale(QString::fromLatin1(c.language)));
        signIn(c.email);
        CorporateOnboardingWidget* page = openPage();
        ASSERT_TRUE(page);
        notices.notices.clear();
        click(QStringLiteral("uiw4gz0h"));
        type(QStringLiteral("4w4h6l7x"), QStringLiteral("Saleh Trading"));
        type(QStringLiteral("yhh769oj"), QStringLiteral("saleh-trading.com"));
        click(QStringLiteral("74orivup"));
        const QString refusal = FFLocalizations::of().getText(QStringLiteral("q7m2xk4d"));
        EXPECT_FALSE(refusal.isEmpty());
        EXPECT_EQ(page->model().step, c.refused ? 2 : 3);
        EXPECT_EQ(page->publicDomainNote()->isVisibleTo(page), c.refused);
        EXPECT_EQ(noticeTexts(), c.refused ? QStringList{refusal} : QStringList{});
        if (c.refused) {
            EXPECT_EQ(page->publicDomainNote()->text(), refusal);
            EXPECT_EQ(page->publicDomainNote()->objectName(), QStringLiteral("q7m2xk4d"));
            EXPECT_EQ(c.language == std::string("ar"), refusal.contains(QChar(0x0634)))
                << refusal.toStdString();
        }
        EXPECT_TRUE(companies().empty());
    }
}

// The company is written under its domain's one canonical form, however the person's address
// spells it (capitals, another Unicode case, a trailing dot), which is what the backend and the
// rules compare.
TEST_F(CorporateOnboardingTest, TheCompanysDomainIsWrittenInItsCanonicalForm) {
    struct Case {
        const char* email;
        const char* domain;
    };
    for (const Case& c :
         {Case{"Lead@Haddad.AE.", "haddad.ae"}, Case{"lead@Ünicorp.test", "xn--nicorp-2ya.test"},
          Case{"lead@café.TEST.", "xn--caf-dma.test"}}) {
        SCOPED_TRACE(c.email);
        {
            std::lock_guard lock(backend.state().mutex);
            backend.state().documents.clear();
        }
        const std::string uid = signIn(c.email);
        payOnOpen = false;
        CorporateOnboardingWidget* page = openPage();
        toPaymentStep(page);
        click(QStringLiteral("783vi9x4"));
        ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4"), 5000));
        const auto written = companies();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written.front().first, c.domain);
        EXPECT_EQ(fs::getString(written.front().second, "domain"), c.domain);
        EXPECT_EQ(userText(uid, "company_id"), c.domain);
        EXPECT_EQ(userText(uid, "account_type"), "corp_admin");
    }
}

// A colleague set the company of the domain up first: pressing checkout says so and writes
// nothing; the person stays who they were.
TEST_F(CorporateOnboardingTest, ADomainWhoseCompanyAColleagueSetUpTakesNoSecond) {
    solvane::local_backend::setDocumentAsBackend(
        backend.state(), "companies/haddad.ae",
        {{"company_name", {{"stringValue", "Haddad"}}},
         {"domain", {{"stringValue", "haddad.ae"}}},
         {"admin_uid", {{"stringValue", "colleague"}}},
         {"subscription_status", {{"stringValue", "pending_payment"}}}});
    const std::string uid = signIn("lead@haddad.ae");
    CorporateOnboardingWidget* page = openPage();
    toPaymentStep(page);
    notices.notices.clear();
    click(QStringLiteral("783vi9x4"));
    ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4")));
    EXPECT_EQ(noticeTexts(), QStringList{FFLocalizations::of().getText(QStringLiteral("t3h8ns5w"))});
    EXPECT_EQ(page->model().step, 3);
    const auto written = companies();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(fs::getString(written.front().second, "admin_uid"), "colleague");
    EXPECT_EQ(userText(uid, "account_type"), "");
    EXPECT_TRUE(opened.isEmpty());
}

// The company is kept under its domain: the same person opening the onboarding again finds the
// unpaid company of the first time and goes on with it.
TEST_F(CorporateOnboardingTest, ASecondOnboardingOfTheSamePersonGoesOnWithTheirUnpaidCompany) {
    const std::string uid = signIn("lead@haddad.ae");
    payOnOpen = false;
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        CorporateOnboardingWidget* page = openPage();
        toPaymentStep(page);
        notices.notices.clear();
        click(QStringLiteral("783vi9x4"));
        ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4"), 5000));
        EXPECT_EQ(noticeTexts(),
                  QStringList{"The payment has not been confirmed yet. Finish it in the browser, then "
                              "press Complete Checkout again."});
    }
    const auto written = companies();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.front().first, "haddad.ae");
    EXPECT_EQ(userText(uid, "company_id"), "haddad.ae");
    EXPECT_EQ(opened.size(), 2);
}

// Every step's card holds its parts at their own heights, one below the other at the card's
// spacing (no box stretched, no band of empty space under a title), and the step bar's lines run
// through the badges' centres.
TEST_F(CorporateOnboardingTest, EachStepShowsItsPartsAtTheirOwnHeightsUnderALevelStepBar) {
    signIn("lead@haddad.ae");
    CorporateOnboardingWidget* page = openPage();
    const QList<StepNodeWidget*> nodes = page->findChildren<StepNodeWidget*>();
    const QList<QWidget*> connectors = page->findChildren<QWidget*>(QStringLiteral("stepConnector"));
    ASSERT_EQ(nodes.size(), 5);
    ASSERT_EQ(connectors.size(), 4);
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        page->setStep(step);
        QTest::qWait(10);
        for (int other = 1; other <= 5; ++other) {
            EXPECT_EQ(page->stepCard(other)->isVisible(), other == step);
        }
        const int badgeCentre =
            nodes.front()->badge()->mapTo(page, nodes.front()->badge()->rect().center()).y();
        for (StepNodeWidget* node : nodes) {
            EXPECT_EQ(node->badge()->mapTo(page, node->badge()->rect().center()).y(), badgeCentre);
        }
        for (QWidget* line : connectors) {
            EXPECT_NEAR(line->mapTo(page, line->rect().center()).y(), badgeCentre, 1);
        }
        auto* column = qobject_cast<QBoxLayout*>(page->stepCard(step)->layout());
        ASSERT_TRUE(column);
        int previousBottom = -1;
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem* item = column->itemAt(i);
            if (item->isEmpty()) {
                continue;
            }
            const QRect cell = item->widget() ? item->widget()->geometry() : item->geometry();
            const int wanted =
                item->hasHeightForWidth() ? item->heightForWidth(cell.width()) : item->sizeHint().height();
            EXPECT_EQ(cell.height(), wanted) << "part " << i << " is stretched";
            if (previousBottom >= 0) {
                EXPECT_EQ(cell.top() - previousBottom - 1, column->spacing()) << "gap above part " << i;
            }
            previousBottom = cell.bottom();
        }
    }
}

// The fields stand out from the card they are on: filled with another colour, and outlined.
TEST_F(CorporateOnboardingTest, TheFieldsStandOutFromTheirCard) {
    signIn("lead@haddad.ae");
    CorporateOnboardingWidget* page = openPage();
    const QColor card = FlutterFlowTheme::of()->secondaryBackground();
    for (const auto& [step, id] : std::vector<std::pair<int, QString>>{{2, QStringLiteral("4w4h6l7x")},
                                                                       {2, QStringLiteral("yhh769oj")},
                                                                       {4, QStringLiteral("pdtz9niw")}}) {
        SCOPED_TRACE(id.toStdString());
        page->setStep(step);
        QWidget* editor = control<QWidget>(id);
        ASSERT_TRUE(editor);
        FFTextField* field = nullptr;
        for (QWidget* w = editor; w && !field; w = w->parentWidget()) {
            field = qobject_cast<FFTextField*>(w);
        }
        ASSERT_TRUE(field);
        const QColor fill = field->boxFill();
        EXPECT_EQ(fill.alpha(), 255);
        EXPECT_NE(fill, card);
        ASSERT_TRUE(field->boxBorder().has_value());
        EXPECT_GT(field->boxBorder()->width, 0);
    }
}

// The chosen plan's name fades in as the page opens (from 0.525 over 900 ms), the badge of the
// last step as it is first shown (from 0.42 over 920 ms).
TEST_F(CorporateOnboardingTest, ThePlanNameAndTheReadyBadgeFadeIn) {
    signIn("lead@haddad.ae");
    CorporateOnboardingWidget* page = openPage();
    struct Case {
        const char* view;
        int step;
        double from;
        int ms;
    };
    for (const Case& c : {Case{"selectedPlanName", 1, 0.525, 900}, Case{"readyBadge", 5, 0.42, 920}}) {
        SCOPED_TRACE(c.view);
        QWidget* view = page->findChild<QWidget*>(QString::fromLatin1(c.view));
        ASSERT_TRUE(view);
        auto* fade = qobject_cast<FFAnimatedView*>(view->parentWidget());
        ASSERT_TRUE(fade);
        FFAnimationController* controller = fade->controller();
        EXPECT_EQ(controller->duration(), std::chrono::milliseconds(c.ms));
        if (c.step != 1) {
            EXPECT_EQ(controller->status(), FFAnimationController::Status::dismissed)
                << "played before shown";
            page->setStep(c.step);
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return controller->status() == FFAnimationController::Status::completed; }, 3000));
        controller->setValue(0);
        EXPECT_DOUBLE_EQ(fade->currentValues().opacity, c.from);
        controller->setValue(0.25);
        EXPECT_NEAR(fade->currentValues().opacity,
                    c.from + (1 - c.from) * Curves::easeInOut().valueForProgress(0.25), 1e-9)
            << "eased in and out";
        controller->setValue(1);
        EXPECT_DOUBLE_EQ(fade->currentValues().opacity, 1.0);
    }
}

// A checkout page the browser did not open is never waited on: the button is usable at once and
// the address is there to open by hand; a press after paying there goes on to the key.
TEST_F(CorporateOnboardingTest, ACheckoutPageTheBrowserDidNotOpenIsNotWaitedOn) {
    signIn("lead@haddad.ae");
    solvane::setActivationWaitTimings({std::chrono::milliseconds(600000), std::chrono::milliseconds(20)});
    browserOpens = false;
    CorporateOnboardingWidget* page = openPage();
    toPaymentStep(page);
    CheckoutLinkNote* note = page->checkoutLink();
    EXPECT_FALSE(note->isVisibleTo(page));
    click(QStringLiteral("783vi9x4"));
    ASSERT_TRUE(waitIdle(QStringLiteral("783vi9x4"), 5000)) << "the button still spins";
    EXPECT_EQ(page->model().step, 3);
    ASSERT_EQ(declined.size(), 1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(note->isVisibleTo(page));
    EXPECT_EQ(note->address(), declined.front());
    EXPECT_EQ(control<QPlainTextEdit>(QStringLiteral("checkoutAddress"))->toPlainText(), declined.front());
    EXPECT_EQ(companies().size(), 1u);

    // Opened by hand and paid there; the next press finds the company active.
    payAndPressAgain(page, note->address());
    EXPECT_EQ(declined.size(), 1);
    page->setStep(3);
    EXPECT_FALSE(note->isVisibleTo(page)) << "the address of a paid checkout stays no longer";
}

TEST_F(CorporateOnboardingTest, ALateActivationDoesNotPullBackAPersonWhoLeftThePaymentStep) {
    signIn("lead@haddad.ae");
    payOnOpen = false;
    solvane::setActivationWaitTimings({std::chrono::milliseconds(4000), std::chrono::milliseconds(20)});
    CorporateOnboardingWidget* page = openPage();
    toPaymentStep(page);
    click(QStringLiteral("783vi9x4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 5000));
    click(QStringLiteral("783vi9x4")); // ignored: the first press still waits for the payment
    // Back to the company step, then the payment completes.
    page->setStep(2);
    pay(opened.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->model().activationResult.value_or(false); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(page->model().step, 2);
    EXPECT_EQ(companies().size(), 1u);
}

QCoro::Task<> checkoutToItsEnd(CorporateOnboardingWidget* page, bool* ended, bool* ownerGone) {
    try {
        co_await page->completeCheckout();
    } catch (const solvane::OwnerGone&) {
        *ownerGone = true;
    }
    *ended = true;
}

// The checkout's wait for the activation belongs to the page: closing the page ends the action
// there and then, rather than leaving it suspended (and its frames held) for ten minutes or,
// when the program is closing, for ever.
TEST_F(CorporateOnboardingTest, ClosingThePageEndsTheCheckoutWaitingForActivation) {
    signIn("lead@haddad.ae");
    payOnOpen = false;
    solvane::setActivationWaitTimings({std::chrono::milliseconds(600000), std::chrono::milliseconds(20)});
    CorporateOnboardingWidget* page = openPage();
    toPaymentStep(page);
    bool ended = false;
    bool ownerGone = false;
    QCoro::Task<> action = checkoutToItsEnd(page, &ended, &ownerGone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1 && companies().size() == 1; }, 5000));
    const std::string companyPath = "/v1/projects/" + backend.state().projectId +
                                    "/databases/(default)/documents/companies/" + companies().front().first;
    // The browser was just given the checkout: the checkout's own reads of the company are over,
    // and the next one is the wait's, which starts only once the browser has answered.
    const size_t readsBeforeTheWait = backend.server().requestsTo(companyPath).size();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.server().requestsTo(companyPath).size() > readsBeforeTheWait; }, 5000));
    ASSERT_FALSE(ended);
    delete page;
    EXPECT_TRUE(ended);
    EXPECT_TRUE(ownerGone);
}

} // namespace
