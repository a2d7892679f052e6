// The plan-change dialog against the local backend: choosing, the data sent, and the answer
// shown for a change the backend took or refused.

#include "billing_screen_fixture.h"

#include "components/dialog_named_changeplandialog/dialog_named_changeplandialog_widget.h"
#include "flutter_flow/ui/ff_dialog.h"
#include "flutter_flow/ui/ff_layer.h"
#include "flutter_flow/ui/ff_tap_area.h"

using namespace solvane::testing;
using solvane::local_backend::ScriptedReply;
namespace fs = solvane::local_backend::fs;

namespace {

// Each test gets a signed-in administrator, a company document naming them as admin, and the
// dialog laid over a page. The dialog and its layer are held as QPointers, so tests can wait for
// them to turn null when the dialog closes.
class PlanChangeDialogTest : public BillingScreenFixture {
protected:
    // An administrator of an active company (or of none) with the dialog open over a page.
    void openDialog(bool withCompany) {
        // The user's own record marks them corp_admin. company_id is added only when withCompany
        // is set, which lets a case reach the backend's "Company not found" answer without
        // scripting a reply.
        nlohmann::ordered_json fields = {{"account_type", {{"stringValue", "corp_admin"}}}};
        if (withCompany) {
            fields["company_id"] = {{"stringValue", "acme"}};
        }
        const std::string uid = signIn("lead@acme.ae", fields);
        // The company document has to be written after signIn, because its admin_uid is the uid
        // that signIn returns.
        solvane::local_backend::setDocumentAsBackend(backend.state(), "companies/acme",
                                                     {{"admin_uid", {{"stringValue", uid}}},
                                                      {"plan", {{"stringValue", "team_one"}}},
                                                      {"subscription_status", {{"stringValue", "active"}}}});
        open(QStringLiteral("/multiPromptWorkspace"));
        dialog = new DialogNamedChangeplandialogWidget();
        layer = openFFDialog(router->currentPage(), dialog);
        // The short wait lets the dialog build its children, so that findChild in tap can find the
        // buttons.
        QTest::qWait(20);
    }
    void tap(const QString& id) { QTest::mouseClick(dialog->findChild<FFTapArea*>(id), Qt::LeftButton); }
    // Collects the "data" object from the body of each recorded changeCorporatePlan call, in the
    // order they were made. It is empty when the dialog sent nothing.
    std::vector<nlohmann::json> sent() {
        std::vector<nlohmann::json> data;
        for (const auto& r : backend.server().requestsTo(functionPath("changeCorporatePlan"))) {
            data.push_back(nlohmann::json::parse(r.body)["data"]);
        }
        return data;
    }
    QPointer<DialogNamedChangeplandialogWidget> dialog;
    QPointer<FFLayer> layer;
};

TEST_F(PlanChangeDialogTest, TheLastChosenButtonIsSentAsPlanAndPeriodAndTheDialogCloses) {
    openDialog(true);
    // Saving with nothing chosen only shows a notice and makes no backend call.
    tap(QStringLiteral("changePlanSave"));
    EXPECT_EQ(noticeTexts(), QStringList{"Please select a plan."});
    EXPECT_TRUE(sent().empty());

    tap(QStringLiteral("enterprise_monthly"));
    tap(QStringLiteral("enterprise_plus_annual"));
    tap(QStringLiteral("business_annual"));
    tap(QStringLiteral("business_monthly"));
    // Four plans were tapped in turn, and exactly one ButtonWidget may still be selected: the last
    // one.
    int highlighted = 0;
    for (auto* button : dialog->findChildren<ButtonWidget*>()) {
        highlighted += button->isSelected() ? 1 : 0;
    }
    EXPECT_EQ(highlighted, 1);
    tap(QStringLiteral("changePlanSave"));
    // The layer's QPointer turns null once the dialog closes after a successful save. This waits
    // up to 5 s for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layer; }, 5000));
    // business_monthly is sent split into its plan, "business", and its period, isAnnual false.
    EXPECT_EQ(sent(), (std::vector<nlohmann::json>{
                          {{"companyId", "acme"}, {"newPlan", "business"}, {"isAnnual", false}}}));
    EXPECT_EQ(noticeTexts().last(), QStringLiteral("Plan updated"));
    // The backend state is read under its mutex. The accepted change shows up as
    // pending_plan_change on the company document.
    std::lock_guard lock(backend.state().mutex);
    EXPECT_EQ(fs::getString(backend.state().documents["companies/acme"], "pending_plan_change"), "business");
}

TEST_F(PlanChangeDialogTest, ARefusedChangeIsShownAsSuchAndTheDialogStaysOpen) {
    struct Case {
        const char* name;
        bool withCompany;
        std::optional<ScriptedReply> reply;
        QString notice;
    };
    const std::vector<Case> cases = {
        {"no company id", false, std::nullopt, QStringLiteral("The plan was not changed: Company not found")},
        {"backend refuses", true,
         ScriptedReply::json(400,
                             {{"error", {{"status", "FAILED_PRECONDITION"}, {"message", "Card declined"}}}}),
         QStringLiteral("The plan was not changed: Card declined")},
    };
    // A scripted reply is installed before the dialog opens, so the next changeCorporatePlan call
    // gets it. Notices are cleared so each case sees only its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply) {
            backend.server().script(functionPath("changeCorporatePlan"), {*c.reply});
        }
        notices.notices.clear();
        openDialog(c.withCompany);
        tap(QStringLiteral("team_two_annual"));
        tap(QStringLiteral("changePlanSave"));
        // Waits until the save has finished and a notice has arrived, so the checks below see the
        // final answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->saving() && !notices.notices.empty(); }, 5000));
        EXPECT_EQ(noticeTexts(), QStringList{c.notice});
        // A refusal uses the theme's error colour as the notice background.
        EXPECT_EQ(notices.notices.back().background, FlutterFlowTheme::of()->error());
        // The layer is still alive, so the dialog stayed open after the refusal.
        EXPECT_TRUE(layer);
        tap(QStringLiteral("changePlanCancel"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !layer; }, 2000));
        // Cancel closes the dialog, and signing out lets the next case sign in again from scratch.
        await(authManager().signOut());
    }
}

} // namespace
