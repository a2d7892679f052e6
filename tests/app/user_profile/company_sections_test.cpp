// The settings page's company parts as an administrator uses them: the plan section with its
// live company document, the plan change, the cancellation and the members dialog, and the
// management key. The local backend in this process stands for the vendor's functions; a
// scripted reply stands for every refusal and failure.

#include "user_profile_fixture.h"

#include "components/api_key_card/api_key_card_widget.h"
#include "components/dialog_named_changeplandialog/dialog_named_changeplandialog_widget.h"
#include "components/dialog_named_revokememberdialog/dialog_named_revokememberdialog_widget.h"
#include "custom_code/widgets/team_member_list.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_label.h"
#include "pages/user_profile/user_profile_company.h"

using namespace user_profile_testing;
using user_profile_company::CompanyPlanSection;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Wraps a count in the typed-value form the documents use, with the number as a decimal string: 50
// becomes {"integerValue":"50"}.
Json integer(std::int64_t value) {
    return {{"integerValue", std::to_string(value)}};
}
// Passes the time text through unchanged as a timestamp value, so each test decides exactly which
// instant the page has to format.
Json timestamp(const std::string& rfc3339) {
    return {{"timestampValue", rfc3339}};
}

// Builds on UserProfilePageTest, which supplies signIn, openSettings, the recorded notices,
// answerConfirm, waitLayer and the request counts. Each test signs in, writes the company document
// as the backend would, opens the settings page and then drives its controls by object name.
class CompanySectionsTest : public UserProfilePageTest {
protected:
    // The session key and the locale are process-wide and are changed by tests here. They are
    // reset before the base teardown so that the next test starts with no key and in English.
    void TearDown() override {
        FFAppState::instance().apiKey.clear();
        FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("en")));
        UserProfilePageTest::TearDown();
    }

    // An administrator of the company of acme-logistics.com, signed in; the company document holds `company`
    // and names the administrator.
    void signInAdmin(Json company, const std::string& email = "admin@acme-logistics.com") {
        // Signing in comes first because the admin's uid exists only afterwards, and the company
        // document has to name it.
        signIn(email, {{"account_type", text("corp_admin")}, {"company_id", text("acme-logistics.com")}});
        // uid is the account that signIn just signed in; writing it as admin_uid makes that
        // account this company's administrator.
        company["admin_uid"] = text(uid);
        company["domain"] = text("acme-logistics.com");
        // The document id is the domain, the same value the user document stores as company_id;
        // that shared value is the only link between the two documents.
        solvane::local_backend::setDocumentAsBackend(backend.state(), "companies/acme-logistics.com",
                                                     company);
    }
    // A colleague of the company with its own user document.
    std::string addMember(const std::string& email) {
        // Each colleague is a verified account of its own; the returned uid keys both its user
        // document and its membership document.
        const std::string memberUid = addAccount(email, "pw-123456", true);
        solvane::local_backend::setDocumentAsBackend(backend.state(), "users/" + memberUid,
                                                     {{"email", text(email)},
                                                      {"account_type", text("corp_member")},
                                                      {"company_id", text("acme-logistics.com")}});
        // The backend admitted them.
        solvane::local_backend::setDocumentAsBackend(backend.state(),
                                                     "companies/acme-logistics.com/members/" + memberUid,
                                                     {{"uid", text(memberUid)}, {"status", text("active")}});
        // This uid is the memberUid that the members dialog sends when this colleague is removed.
        return memberUid;
    }
    // Waits up to 5 s for the section's first company snapshot, so that labels read afterwards
    // show loaded data. The second expectation short-circuits when no section was found.
    CompanyPlanSection* planSection(UserProfileWidget* page) {
        auto* section = page->findChild<CompanyPlanSection*>();
        EXPECT_TRUE(section);
        EXPECT_TRUE(section && QTest::qWaitFor([&] { return section->snapshot().has_value(); }, 5000));
        return section;
    }
    // Reads a label on the page on top by its object name; the plan, seat and status fields are
    // all read this way.
    QString shown(const QString& name) { return control<QLabel>(name)->text(); }
    // The rows of the open members list that are on screen.
    QList<QWidget*> visible(TeamMemberList* list, const QString& name) {
        QList<QWidget*> found;
        // findChildren also returns hidden widgets of that name, so only those visible relative to
        // the list are kept; rows and buttons are counted this way throughout.
        for (QWidget* w : list->findChildren<QWidget*>(name)) {
            if (w->isVisibleTo(list)) {
                found << w;
            }
        }
        return found;
    }
    // Opens the key section from the sidebar; its card once it has been laid out.
    ApiKeyCardWidget* openKeySection(UserProfileWidget* page) {
        // This is the sidebar entry that sets the model's keyManagementOpen, as the other tests
        // check.
        click(QStringLiteral("76v4xepl"));
        auto* card = page->findChild<ApiKeyCardWidget*>();
        // Finding the card is not enough. The wait is until the control clicked later to save the
        // key has a non-zero height, so that a click at its centre lands on a laid-out button.
        EXPECT_TRUE(card &&
                    QTest::qWaitFor([&] { return control(QStringLiteral("vkkibn1q"))->height() > 0; }, 5000));
        return card;
    }
    // Returns false when the button is missing or is still busy after the driver's default 8 s.
    bool clickAndWaitIdle(const QString& name) {
        auto* button = control<FFButtonWidget>(name);
        click(button);
        return idle(button);
    }
};

// ---- Plan section ---------------------------------------------------------------------------------

// The plan is named as the catalogue names it and the seats are the stored counts; what the
// backend has not set yet is a dash, never a made-up 0. The section follows the document live.
TEST_F(CompanySectionsTest, ThePlanSectionShowsThePlanByNameAndTheStoredSeats) {
    // Each case pairs a stored company document with the four texts expected; an empty expected
    // status means the status label shows nothing.
    struct Case {
        const char* name;
        Json company;
        QString plan, active, max, status;
    };
    // The second case shows that a stored max_seats of 0 is shown as a dash. The third shows that
    // an unknown plan id appears as stored, and that fields which are absent appear as dashes.
    const std::vector<Case> cases = {
        {"paid business plan",
         {{"plan", text("business")},
          {"max_seats", integer(50)},
          {"active_seats_count", integer(7)},
          {"subscription_status", text("active")}},
         QStringLiteral("Business (16-50 users)"),
         QStringLiteral("7"),
         QStringLiteral("50"),
         QStringLiteral("active")},
        {"awaiting payment",
         {{"plan", text("team_one_annual")},
          {"max_seats", integer(0)},
          {"active_seats_count", integer(1)},
          {"subscription_status", text("pending_payment")}},
         QStringLiteral("Team (2-5 users)"),
         QStringLiteral("1"),
         QStringLiteral("—"),
         QStringLiteral("pending_payment")},
        {"unknown plan, nothing else",
         {{"plan", text("legacy_gold")}},
         QStringLiteral("legacy_gold"),
         QStringLiteral("—"),
         QStringLiteral("—"),
         QString()},
    };
    // Each case signs in a new admin (admin1@, admin2@, admin3@) and rewrites the same company
    // document. The live update below therefore runs against the last case's page.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInAdmin(c.company, "admin" + std::to_string(++n) + "@acme-logistics.com");
        UserProfileWidget* page = openSettings();
        ASSERT_TRUE(page);
        CompanyPlanSection* section = planSection(page);
        // Visibility also shows that a corp_admin gets the section.
        ASSERT_TRUE(section && section->isVisible());
        EXPECT_EQ(shown(QStringLiteral("companyPlan")), c.plan);
        EXPECT_EQ(shown(QStringLiteral("companyActiveSeats")), c.active);
        EXPECT_EQ(shown(QStringLiteral("companyMaxSeats")), c.max);
        EXPECT_EQ(shown(QStringLiteral("companyStatus")), c.status);
    }

    // The backend activates the company: the section shows it without a reload.
    solvane::local_backend::updateFieldsAsBackend(backend.state(), "companies/acme-logistics.com",
                                                  {{"max_seats", integer(15)},
                                                   {"active_seats_count", integer(3)},
                                                   {"subscription_status", text("active")}});
    // All three fields are written in one update, so only max seats is waited on. The other two
    // are then read at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown(QStringLiteral("companyMaxSeats")) == QStringLiteral("15"); }, 5000));
    EXPECT_EQ(shown(QStringLiteral("companyActiveSeats")), QStringLiteral("3"));
    EXPECT_EQ(shown(QStringLiteral("companyStatus")), QStringLiteral("active"));
}

// A company that cannot be read is said in words; members and individual users have no plan
// section at all.
TEST_F(CompanySectionsTest, AnUnreadableCompanyIsReportedAndOthersSeeNoSection) {
    // No company_id is stored, so there is no company document to read and the section has to
    // reach loadFailed rather than a snapshot.
    signIn("lost@acme-logistics.com", {{"account_type", text("corp_admin")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page);
    auto* section = page->findChild<CompanyPlanSection*>();
    ASSERT_TRUE(section);
    // Loading is asynchronous, so the failure flag is waited for before the error label is
    // checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return section->loadFailed(); }, 5000));
    EXPECT_TRUE(control(QStringLiteral("companyPlanError"))->isVisible());
    // The control that opens the change-plan dialog stays hidden while the company cannot be read.
    EXPECT_FALSE(control(QStringLiteral("4cv6uo23"))->isVisible());

    // Each type gets its own e-mail built from the type name and a fresh settings page.
    for (const char* type : {"corp_member", "solvane_solo"}) {
        SCOPED_TRACE(type);
        signIn(std::string(type) + "@acme-logistics.com",
               {{"account_type", text(type)}, {"company_id", text("acme-logistics.com")}});
        page = openSettings();
        ASSERT_TRUE(page);
        // The section widget exists for every account type; only whether it is shown differs.
        EXPECT_FALSE(page->findChild<CompanyPlanSection*>()->isVisible());
        // "Manage Key" is there for everyone and opens nothing for them.
        click(QStringLiteral("76v4xepl"));
        // The model records the open request while the key section stays hidden, so opening and
        // showing are separate conditions.
        EXPECT_TRUE(page->model().keyManagementOpen);
        EXPECT_FALSE(control(QStringLiteral("keyManagementSection"))->isVisible());
    }
}

// "Change Plan" opens the dialog unless a change is already scheduled; then it says when.
TEST_F(CompanySectionsTest, ChangePlanOpensTheDialogOnlyWithoutAScheduledChange) {
    // An empty pending_plan_change counts as no scheduled change, which is why the dialog opens.
    signInAdmin({{"plan", text("team_one")},
                 {"subscription_status", text("active")},
                 {"pending_plan_change", text("")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page && planSection(page));
    click(QStringLiteral("4cv6uo23"));
    auto* dialog = waitLayer<DialogNamedChangeplandialogWidget>();
    ASSERT_TRUE(dialog);
    click(dialog->findChild<QWidget*>(QStringLiteral("changePlanCancel")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<DialogNamedChangeplandialogWidget*>() == nullptr; }, 5000));
    // The loop below presses the same button again, so its first action has to have ended.
    EXPECT_TRUE(idle(control<FFButtonWidget>(QStringLiteral("4cv6uo23"))));

    struct Case {
        const char* name;
        Json fields;
        QString notice;
    };
    // The expected notice puts the formatted date straight after the full stop; with a null
    // timestamp nothing follows the full stop.
    const std::vector<Case> cases = {
        {"with its date",
         {{"pending_plan_change", text("business")},
          {"pending_plan_effective_at", timestamp("2026-03-05T12:00:00Z")}},
         QStringLiteral("A plan change is already scheduled for.Mar 5, 2026")},
        {"without a date",
         {{"pending_plan_change", text("enterprise")},
          {"pending_plan_effective_at", Json{{"nullValue", nullptr}}}},
         QStringLiteral("A plan change is already scheduled for.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the plan out of the typed value that text() builds, {"stringValue": ...}, so the
        // wait below can compare it.
        const std::string plan = c.fields["pending_plan_change"]["stringValue"];
        solvane::local_backend::updateFieldsAsBackend(backend.state(), "companies/acme-logistics.com",
                                                      c.fields);
        auto* section = page->findChild<CompanyPlanSection*>();
        // Waits until the live snapshot carries this case's plan, so the click acts on the updated
        // document and not on the previous case's.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return section->snapshot()->pendingPlanChange() == QString::fromStdString(plan); }, 5000));
        // Earlier notices are cleared so that the comparison sees only this click's notice.
        notices.notices.clear();
        ASSERT_TRUE(clickAndWaitIdle(QStringLiteral("4cv6uo23")));
        EXPECT_EQ(noticeTexts(), QStringList{c.notice});
        // With a change scheduled, the button gives the notice instead of opening the dialog.
        EXPECT_EQ(window.findChild<DialogNamedChangeplandialogWidget*>(), nullptr);
    }
}

// "Cancel Plan" asks first, naming the date the backend gives; only "Confirm Cancel" cancels,
// and what the backend answers (or why it refused) is shown, while the section keeps showing
// what is stored.
TEST_F(CompanySectionsTest, CancellationAsksWithTheDateAndShowsTheOutcome) {
    // cancel_effective_at supplies the date that the confirm text has to name.
    signInAdmin({{"plan", text("team_two")},
                 {"max_seats", integer(10)},
                 {"active_seats_count", integer(2)},
                 {"subscription_status", text("active")},
                 {"cancel_effective_at", timestamp("2026-04-04T10:00:00Z")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page && planSection(page));
    // requestCount on this path shows whether, and how often, the page called the cancellation
    // function.
    const std::string cancelPath = functionPath("cancelCorporateSubscription");

    click(QStringLiteral("dc7hf3p3"));
    auto* confirm = waitLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Cancel subscription?"));
    // Only the end of the text is checked. This date is formatted day first, unlike the
    // month-first date in the scheduled-change notice.
    EXPECT_TRUE(confirm->textLabel()->text().endsWith(
        QStringLiteral("You can delete your account after 4 Apr 2026.")))
        << confirm->textLabel()->text().toStdString();
    EXPECT_EQ(confirm->refuseButton()->labelText().value_or(QString()), QStringLiteral("Keep"));
    EXPECT_EQ(confirm->acceptButton()->labelText().value_or(QString()), QStringLiteral("Confirm Cancel"));
    // Refusing the confirm sends no request and shows no notice, which the next lines check.
    answerConfirm(false);
    ASSERT_TRUE(idle(control<FFButtonWidget>(QStringLiteral("dc7hf3p3"))));
    EXPECT_EQ(requestCount(cancelPath), 0u);
    EXPECT_TRUE(noticeTexts().isEmpty());

    click(QStringLiteral("dc7hf3p3"));
    answerConfirm(true);
    ASSERT_TRUE(idle(control<FFButtonWidget>(QStringLiteral("dc7hf3p3"))));
    EXPECT_EQ(requestCount(cancelPath), 1u);
    // The callable's arguments travel under "data"; only the company id is sent.
    EXPECT_EQ(nlohmann::json::parse(backend.server().requestsTo(cancelPath).front().body)["data"],
              (nlohmann::json{{"companyId", "acme-logistics.com"}}));
    // The backend's result code is shown as it comes and is also kept in the model.
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("cancellation_scheduled")});
    EXPECT_EQ(page->model().cancelPlanResult, QStringLiteral("cancellation_scheduled"));
    // The status turns to canceling without a reload, following the document the backend changed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown(QStringLiteral("companyStatus")) == QStringLiteral("canceling"); }, 5000));

    // A refusal is reported as such; the section still shows the stored document.
    backend.server().script(
        cancelPath,
        {ScriptedReply::json(503, {{"error", {{"status", "UNAVAILABLE"}, {"message", "Billing is down"}}}})});
    // The scripted 503 answers the next call. Its message is appended to the refusal sentence, the
    // notice uses the theme's error colour, and the model's result is left empty.
    notices.notices.clear();
    click(QStringLiteral("dc7hf3p3"));
    answerConfirm(true);
    ASSERT_TRUE(idle(control<FFButtonWidget>(QStringLiteral("dc7hf3p3"))));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("The plan was not cancelled: Billing is down")});
    EXPECT_EQ(notices.notices.back().background, FlutterFlowTheme::of()->error());
    EXPECT_EQ(page->model().cancelPlanResult, QString());
    // The refusal leaves the displayed status at what is stored.
    EXPECT_EQ(shown(QStringLiteral("companyStatus")), QStringLiteral("canceling"));

    // Without a date the sentence ends with an empty date.
    solvane::local_backend::updateFieldsAsBackend(backend.state(), "companies/acme-logistics.com",
                                                  {{"cancel_effective_at", Json{{"nullValue", nullptr}}}});
    auto* section = page->findChild<CompanyPlanSection*>();
    // The snapshot must show no cancel date before the confirm is opened again; otherwise the text
    // would still hold the old date.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->snapshot()->cancelEffectiveAt(); }, 5000));
    click(QStringLiteral("dc7hf3p3"));
    confirm = waitLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(confirm->textLabel()->text().endsWith(QStringLiteral("You can delete your account after .")));
    answerConfirm(false);
}

// ---- Members --------------------------------------------------------------------------------------

// The members dialog lists the company; a removal asks first, shows its progress on its row,
// allows no second one meanwhile, and reloads the list whatever came of it.
TEST_F(CompanySectionsTest, TheMembersDialogRemovesOneMemberAtATime) {
    // Three active seats match the admin plus the two colleagues added below.
    signInAdmin({{"plan", text("team_one")},
                 {"subscription_status", text("active")},
                 {"active_seats_count", integer(3)}});
    // first is dana's uid, the member removed below.
    const std::string first = addMember("dana@acme-logistics.com");
    addMember("omar@acme-logistics.com");
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page && planSection(page));

    click(QStringLiteral("ob73961s"));
    auto* dialog = waitLayer<DialogNamedRevokememberdialogWidget>();
    ASSERT_TRUE(dialog);
    TeamMemberList* list = dialog->memberList();
    // Rows are counted only once loading has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->state().loading; }, 5000));
    // Three rows: the admin is listed along with the two colleagues.
    ASSERT_EQ(visible(list, QStringLiteral("teamMemberRow")).size(), 3);
    QStringList emails;
    for (const TeamMember& m : list->state().members) {
        emails << m.email;
    }
    EXPECT_EQ(emails, (QStringList{QStringLiteral("admin@acme-logistics.com"),
                                   QStringLiteral("dana@acme-logistics.com"),
                                   QStringLiteral("omar@acme-logistics.com")}));
    const auto rowText = [&](int row) {
        return visible(list, QStringLiteral("teamMemberRow"))[row]->findChild<FFLabel*>()->text();
    };
    // The signed-in admin's row ends in "(you)" after two spaces.
    EXPECT_EQ(rowText(0), QStringLiteral("admin@acme-logistics.com  (you)"));
    QList<QWidget*> buttons = visible(list, QStringLiteral("revokeMember"));
    // Only the two colleagues get a remove button, and each button's accessible name carries that
    // member's e-mail.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Revoke dana@acme-logistics.com"));
    EXPECT_TRUE(visible(list, QStringLiteral("teamMembersNone")).isEmpty());

    // "Cancel" removes nobody.
    const std::string revokePath = functionPath("revokeMember");
    // buttons[0] belongs to dana, the first non-admin row.
    click(buttons[0]);
    answerConfirm(false);
    EXPECT_EQ(requestCount(revokePath), 0u);

    // The answer is held back a moment: the row shows its spinner and the other button is off.
    backend.server().script(revokePath, {ScriptedReply::useHandler(300ms)});
    // The scripted delay holds the real handler's answer for 300 ms, which leaves time to see the
    // in-progress state.
    click(buttons[0]);
    answerConfirm(true);
    // removingUid names the member whose removal is running.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->state().removingUid == QString::fromStdString(first); }, 5000));
    buttons = visible(list, QStringLiteral("revokeMember"));
    // The removing row shows no remove button, and the one that remains is disabled, so no second
    // removal can start.
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_FALSE(buttons[0]->isEnabled());
    // Once the answer arrives the list loads again, now without dana.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->state().members.size() == 2 && !list->state().loading; }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Member removed.")});
    // The request names both the company and the member being removed.
    EXPECT_EQ(nlohmann::json::parse(backend.server().requestsTo(revokePath).front().body)["data"],
              (nlohmann::json{{"companyId", "acme-logistics.com"}, {"memberUid", first}}));

    // A refused removal says so and the list is loaded again.
    backend.server().script(
        revokePath,
        {ScriptedReply::json(403, {{"error", {{"status", "PERMISSION_DENIED"}, {"message", "no"}}}})});
    notices.notices.clear();
    // Counting list calls beforehand lets the wait prove that the refusal still led to a reload.
    const size_t listsBefore = requestCount(functionPath("listCompanyMembers"));
    // With dana gone, the first remove button now belongs to omar.
    click(visible(list, QStringLiteral("revokeMember"))[0]);
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return requestCount(functionPath("listCompanyMembers")) == listsBefore + 1 &&
                   !list->state().loading;
        },
        5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Could not remove member. Try again.")});
    // The refused removal leaves both remaining members listed.
    EXPECT_EQ(list->state().members.size(), 2);

    click(dialog->findChild<QWidget*>(QStringLiteral("closeMembers")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<DialogNamedRevokememberdialogWidget*>() == nullptr; }, 5000));
}

// The list takes what the backend sends as it comes, says when it cannot load (with a way to
// try again) and speaks Arabic when the app does.
TEST_F(CompanySectionsTest, TheMemberListReadsOddAnswersAndSpeaksTheAppsLanguage) {
    // No colleagues are added because both list answers are scripted.
    signInAdmin({{"plan", text("team_one")}, {"subscription_status", text("active")}});
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page && planSection(page));
    const std::string listPath = functionPath("listCompanyMembers");
    // The locale is switched after the page has opened; the dialog opened below is expected to
    // speak Arabic.
    FFLocalizations::setCurrentLocale(createLocale(QStringLiteral("ar")));
    backend.server().script(
        listPath, {ScriptedReply::json(503, {{"error", {{"status", "UNAVAILABLE"}, {"message", "down"}}}}),
                   ScriptedReply::json(
                       200, {{"result",
                              {{"companyId", "acme-logistics.com"},
                               {"members",
                                {{{"uid", "a1"}, {"email", "boss@acme-logistics.com"}, {"isAdmin", true}},
                                 {{"uid", "m7"}, {"email", 4711}, {"isAdmin", "true"}},
                                 "not a member",
                                 {{"uid", "a2"}, {"isAdmin", true}}}}}}})});
    // Scripted replies are used in order: the first load gets the 503 and the retry gets the odd
    // members. LogCapture records log lines from this point on.
    solvane::LogCapture log;
    click(QStringLiteral("ob73961s"));
    auto* dialog = waitLayer<DialogNamedRevokememberdialogWidget>();
    ASSERT_TRUE(dialog);
    TeamMemberList* list = dialog->memberList();
    // A failed load sets the error to "load" and shows the Arabic error label.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->state().error == QStringLiteral("load"); }, 5000));
    EXPECT_EQ(static_cast<QLabel*>(visible(list, QStringLiteral("teamMembersError"))[0])->text(),
              QStringLiteral("تعذّر تحميل أعضاء الفريق."));
    // Only the log prefix is checked, not the error text that follows it.
    EXPECT_TRUE(log.contains(QStringLiteral("TeamMemberList: listCompanyMembers failed: ")));

    auto* retry = static_cast<FFButtonWidget*>(visible(list, QStringLiteral("teamMembersRetry"))[0]);
    EXPECT_EQ(retry->labelText().value_or(QString()), QStringLiteral("حاول مرة أخرى"));
    click(retry);
    // A successful retry ends loading and clears the error.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !list->state().loading && list->state().error.isEmpty(); }, 5000));
    QStringList rows;
    for (QWidget* row : visible(list, QStringLiteral("teamMemberRow"))) {
        rows << row->findChild<FFLabel*>()->text();
    }
    // The plain string entry is dropped and the numeric e-mail is shown as text. An entry without
    // an e-mail shows only the marker. Here the "(you)" marker follows a true isAdmin.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("boss@acme-logistics.com  (أنت)"), QStringLiteral("4711"),
                                 QStringLiteral("  (أنت)")}));
    // Only a true isAdmin counts: the text "true" gets a remove button.
    const QList<QWidget*> buttons = visible(list, QStringLiteral("revokeMember"));
    // Only m7, whose isAdmin is the text "true", gets a remove button; both true admins get none.
    ASSERT_EQ(buttons.size(), 1);
    // The button's accessible name is in Arabic as well.
    EXPECT_TRUE(buttons[0]->accessibleName().startsWith(QStringLiteral("إزالة")));
    EXPECT_TRUE(visible(list, QStringLiteral("teamMembersNone")).isEmpty());
}

// ---- Management key -------------------------------------------------------------------------------

// The key goes to the backend trimmed and is then gone from the screen; every refusal is said
// and leaves the session key as it was. Nothing shown or logged ever holds the key.
TEST_F(CompanySectionsTest, TheManagementKeyIsSavedTrimmedAndNeverShownAgain) {
    signInAdmin({{"plan", text("team_one")}, {"subscription_status", text("active")}});
    solvane::LogCapture log;
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page);
    // The key section is hidden until it is opened from the sidebar.
    EXPECT_FALSE(control(QStringLiteral("keyManagementSection"))->isVisible());
    auto* card = openKeySection(page);
    ASSERT_TRUE(card);
    ASSERT_TRUE(control(QStringLiteral("keyManagementSection"))->isVisible());
    // With no key stored, the hint and the pill both say "No Key Set" and the field is obscured.
    EXPECT_EQ(card->keyField()->hint(), QStringLiteral("No Key Set"));
    EXPECT_EQ(card->pillText(), QStringLiteral("No Key Set"));
    EXPECT_FALSE(card->pillShowsKey());
    EXPECT_TRUE(card->keyField()->isObscured());

    const std::string savePath = functionPath("setCompanyProvisioningKey");
    auto* field = control<QLineEdit>(QStringLiteral("apiKeyField"));
    struct Refusal {
        QString typed;
        QString notice;
        size_t calls;
    };
    // A key of only spaces is refused on the page without a request. "not-a-key" reaches the
    // backend once and is refused there. Either way the typed text stays in the field and the
    // session key stays empty.
    for (const Refusal& r :
         {Refusal{QStringLiteral("   "), QStringLiteral("Enter a Management key first."), 0},
          Refusal{QStringLiteral("not-a-key"), QStringLiteral("That key was not accepted"), 1}}) {
        SCOPED_TRACE(r.typed.toStdString());
        notices.notices.clear();
        type(field, r.typed);
        // The count is taken after typing, so only the save click's request is counted.
        const size_t before = requestCount(savePath);
        click(QStringLiteral("vkkibn1q"));
        // The outcome is awaited through the notice it produces.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
        EXPECT_EQ(noticeTexts(), QStringList{r.notice});
        EXPECT_EQ(requestCount(savePath) - before, r.calls);
        EXPECT_EQ(field->text(), r.typed);
        EXPECT_TRUE(FFAppState::instance().apiKey.isEmpty());
    }

    const QString key = QStringLiteral("sk-or-v1-management-0123456789abcdef");
    // Spaces are added on both sides; the request below must carry the key without them.
    type(field, QStringLiteral("  ") + key + QStringLiteral(" "));
    // Unobscuring the field here lets the test show that saving obscures it again.
    card->keyField()->setObscured(false); // the person looked at what was pasted
    notices.notices.clear();
    click(QStringLiteral("vkkibn1q"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("OpenRouter Management key updated.")});
    // back() is the last request, the accepted save.
    EXPECT_EQ(nlohmann::json::parse(backend.server().requestsTo(savePath).back().body)["data"],
              (nlohmann::json{{"key", key.toStdString()}}));
    {
        // The backend state is shared with the in-process backend, so it is read under its mutex;
        // the session key must equal what the vault holds.
        std::lock_guard lock(backend.state().mutex);
        EXPECT_EQ(FFAppState::instance().apiKey,
                  QString::fromStdString(backend.state().companyVaults["acme-logistics.com"]));
    }
    // After the save the field is empty and obscured, and the hint shows only a masked prefix,
    // waited for up to 2 s.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(card->keyField()->isObscured());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return card->keyField()->hint() == QStringLiteral("sk-or-v1-••••••••"); }, 2000));
    EXPECT_EQ(card->pillText(), QStringLiteral("active"));
    EXPECT_TRUE(card->pillShowsKey());
    // No label on the page and no captured log line may contain the key.
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(key)) << label->objectName().toStdString();
    }
    EXPECT_FALSE(log.lines().join('\n').contains(key));

    // Closing the key section clears the model's flag and hides the section again.
    click(QStringLiteral("w1htnisz"));
    EXPECT_FALSE(page->model().keyManagementOpen);
    EXPECT_FALSE(control(QStringLiteral("keyManagementSection"))->isVisible());
}

// "Revoke Key" asks first; a refusal keeps the session key and says why, a revocation empties
// it and the card says there is no key.
TEST_F(CompanySectionsTest, RevokingTheKeyAsksAndOnlyASuccessEmptiesTheSessionKey) {
    // The vault and the session key are preset, so the card starts out showing a key.
    signInAdmin({{"plan", text("team_one")}, {"subscription_status", text("active")}});
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().companyVaults["acme-logistics.com"] = "sk-or-v1-session";
    }
    FFAppState::instance().apiKey = QStringLiteral("sk-or-v1-session");
    UserProfileWidget* page = openSettings();
    ASSERT_TRUE(page);
    auto* card = openKeySection(page);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->keyField()->hint(), QStringLiteral("sk-or-v1-••••••••"));
    const std::string clearPath = functionPath("clearCompanyProvisioningKey");

    // The revoke button asks first; refusing the confirm sends nothing and shows no notice.
    click(QStringLiteral("d3lkjq0x"));
    auto* confirm = waitLayer<FFConfirmDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("Revoke Key?"));
    answerConfirm(false);
    EXPECT_EQ(requestCount(clearPath), 0u);
    EXPECT_TRUE(noticeTexts().isEmpty());

    // A 200 whose result has ok false still counts as a refusal: the reason is shown and kept in
    // the model, and the session key stays.
    backend.server().script(clearPath, {ScriptedReply::json(200, {{"result", {{"ok", false}}}})});
    click(QStringLiteral("d3lkjq0x"));
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("Could not revoke the key. Please try again.")});
    EXPECT_EQ(page->model().keyRevokeResult, QStringLiteral("Could not revoke the key. Please try again."));
    EXPECT_EQ(FFAppState::instance().apiKey, QStringLiteral("sk-or-v1-session"));
    EXPECT_TRUE(card->pillShowsKey());

    // The single scripted reply has been used, so this revoke reaches the backend's own handler
    // and succeeds.
    notices.notices.clear();
    click(QStringLiteral("d3lkjq0x"));
    answerConfirm(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.notices.empty(); }, 5000));
    EXPECT_EQ(noticeTexts(),
              QStringList{QStringLiteral(
                  "Management key revoked. Team members can't send until you set a new key.")});
    // Only this success empties the session key, and the card then says there is no key.
    EXPECT_TRUE(FFAppState::instance().apiKey.isEmpty());
    EXPECT_EQ(card->keyField()->hint(), QStringLiteral("No Key Set"));
    EXPECT_EQ(card->pillText(), QStringLiteral("No Key Set"));
    EXPECT_FALSE(card->pillShowsKey());
}

} // namespace
