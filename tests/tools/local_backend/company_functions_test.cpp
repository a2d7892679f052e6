// The company functions of the local backend as the settings page calls them: the
// cancellation with the date it names, the member list and a member's removal, and the
// management key, which the backend never keeps or repeats in the clear.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "firebase_emulators.h"
#include "local_backend.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using namespace solvane::local_backend::http;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

// Wraps a string in Firestore's typed-value form, {"stringValue": value}, the shape every field
// below is written and compared in.
Json text(const std::string& value) {
    return {{"stringValue", value}};
}

// Each test gets a fresh backend with a fixed clock, a company kept under the id
// acme-logistics.com in pending_payment, its administrator and one member; most tests call
// activate() first to reach a paid, active subscription.
class CompanyFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // The backend state is shared with its running server, so the test changes it only
            // under its mutex.
            std::lock_guard lock(backend.state().mutex);
            // 2026-03-05T10:00:00Z
            backend.state().now = [] { return std::chrono::system_clock::time_point(1772704800s); };
            // All three accounts are verified on the company's domain; only admin and member get a
            // users document, and only member a members entry, so "stranger" stays an outsider
            // until a test writes one.
            for (const char* uid : {"admin", "member", "stranger"}) {
                Account account;
                account.uid = uid;
                account.email = std::string(uid) + "@acme-logistics.com";
                account.emailVerified = true;
                backend.state().accounts[uid] = account;
            }
        }
        // Seats start at 2 to count the administrator and the one member recorded below; max_seats
        // 0 and pending_payment are what the paid checkout in activate() replaces.
        setDocumentAsBackend(backend.state(), "companies/acme-logistics.com",
                             {{"company_name", text("Acme")},
                              {"domain", text("acme-logistics.com")},
                              {"admin_uid", text("admin")},
                              {"plan", text("team_one")},
                              {"max_seats", {{"integerValue", "0"}}},
                              {"active_seats_count", {{"integerValue", "2"}}},
                              {"subscription_status", text("pending_payment")}});
        for (const char* uid : {"admin", "member"}) {
            setDocumentAsBackend(
                backend.state(), std::string("users/") + uid,
                {{"email", text(std::string(uid) + "@acme-logistics.com")},
                 {"account_type", text(uid == std::string("admin") ? "corp_admin" : "corp_member")},
                 {"company_id", text("acme-logistics.com")}});
        }
        // The backend admitted the member earlier (the administrator's seat and theirs).
        setDocumentAsBackend(backend.state(), "companies/acme-logistics.com/members/member",
                             {{"uid", text("member")}, {"status", text("active")}});
        // An ASSERT in SetUp ends the test here, so no test body runs against a backend that
        // failed to start.
        ASSERT_TRUE(backend.start());
        port = portOf(backend.hostPort());
    }

    // Status and parsed body of one callable-function call.
    struct Answer {
        int status = 0;
        Json body;
    };
    // Reaches a function as a callable client does: POST to /<projectId>/us-central1/<function>
    // with {"data": data} and a bearer ID token issued for uid; successes come back under
    // "result", failures under "error".
    Answer call(const std::string& uid, const std::string& function, const Json& data) {
        std::string token;
        {
            std::lock_guard lock(backend.state().mutex);
            // The lock covers only the token issue and is released before the request goes to the
            // server.
            token = backend.state().issueIdToken(uid);
        }
        const Reply reply =
            request(port, "POST", "/" + backend.state().projectId + "/us-central1/" + function,
                    "application/json", Json{{"data", data}}.dump(), {{"Authorization", "Bearer " + token}});
        // The raw text is kept so failed assertions can print what the backend answered.
        lastRaw = reply.body;
        // With exceptions off, a body that is not JSON parses to a discarded value instead of
        // throwing, so the status can still be checked.
        return {reply.status, Json::parse(reply.body, nullptr, false)};
    }
    Json company() {
        // A missing document yields a null Json, so a field lookup on it compares unequal instead
        // of throwing.
        return documentFields(backend.state(), "companies/acme-logistics.com").value_or(Json());
    }
    Json user(const std::string& uid) {
        return documentFields(backend.state(), "users/" + uid).value_or(Json());
    }

    // The administrator pays a monthly Team plan through its checkout page.
    void activate() {
        // The answer carries a checkout URL; opening it completes the payment, after which the
        // tests find the company active.
        const Answer checkout =
            call("admin", "createCorporateCheckout",
                 {{"companyId", "acme-logistics.com"}, {"plan", "team_one"}, {"isAnnual", false}});
        ASSERT_EQ(checkout.status, 200) << lastRaw;
        const std::string url = checkout.body["result"]["checkoutUrl"];
        // Keeps only the path from /checkout/ on, since request() takes a path for the port; if
        // the URL lacked that part, find gives npos and substr throws std::out_of_range.
        ASSERT_EQ(request(port, "GET", url.substr(url.find("/checkout/"))).status, 200);
    }

    LocalBackend backend;
    std::uint16_t port = 0;
    std::string lastRaw;
};

TEST_F(CompanyFunctionsTest, CancellationNamesTheEndOfThePaidCycleAndStands) {
    activate();
    // The fixed clock is 2026-03-05T10:00:00Z, so the end of the first monthly cycle is 30 days
    // later, the same time on 2026-04-04.
    const Json cycleEnd = {{"timestampValue", "2026-04-04T10:00:00.000000Z"}};
    EXPECT_EQ(company()["subscription_status"], text("active"));
    // Before anything is cancelled the dialog can already name the date.
    EXPECT_EQ(company()["cancel_effective_at"], cycleEnd);

    // Only the administrator cancels, and only the own company.
    EXPECT_EQ(call("member", "cancelCorporateSubscription", {{"companyId", "acme-logistics.com"}}).status,
              403);
    // A company id the administrator does not administer is answered 404 and changes nothing, as
    // the next line checks.
    EXPECT_EQ(call("admin", "cancelCorporateSubscription", {{"companyId", "other"}}).status, 404);
    EXPECT_EQ(company()["subscription_status"], text("active"));

    // A month later the clock has moved; asking again keeps the first answer and date.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first pass runs on the fixed clock; after it the clock moves 240h (ten days) ahead,
        // and the second pass must still return the same status and the date set at activation,
        // not one counted from the new clock.
        const Answer cancelled =
            call("admin", "cancelCorporateSubscription", {{"companyId", "acme-logistics.com"}});
        ASSERT_EQ(cancelled.status, 200) << lastRaw;
        EXPECT_EQ(cancelled.body["result"], (Json{{"status", "cancellation_scheduled"}}));
        EXPECT_EQ(company()["cancel_effective_at"], cycleEnd);
        EXPECT_EQ(company()["subscription_status"], text("canceling"));
        std::lock_guard lock(backend.state().mutex);
        backend.state().now = [] { return std::chrono::system_clock::time_point(1772704800s + 240h); };
    }

    // A cancelled subscription takes no plan change; the team keeps working meanwhile.
    const Answer change =
        call("admin", "changeCorporatePlan",
             {{"companyId", "acme-logistics.com"}, {"newPlan", "business"}, {"isAnnual", true}});
    // FAILED_PRECONDITION arrives as HTTP 400 in the callable error format, and nothing is stored
    // as a pending change.
    EXPECT_EQ(change.status, 400);
    EXPECT_EQ(change.body["error"]["status"], "FAILED_PRECONDITION");
    EXPECT_FALSE(company().contains("pending_plan_change"));
    // A users document holding only an email stands for a colleague signing in; resolveAccountType
    // still makes them corp_member while the cancellation is pending.
    setDocumentAsBackend(backend.state(), "users/stranger", {{"email", text("stranger@acme-logistics.com")}});
    EXPECT_EQ(call("stranger", "resolveAccountType", Json::object()).body["result"]["accountType"],
              "corp_member");
}

// On an active subscription a plan change is stored as pending rather than applied at once.
TEST_F(CompanyFunctionsTest, APlanChangeTakesEffectWithTheNextCycle) {
    activate();
    const Answer change =
        call("admin", "changeCorporatePlan",
             {{"companyId", "acme-logistics.com"}, {"newPlan", "business"}, {"isAnnual", true}});
    ASSERT_EQ(change.status, 200) << lastRaw;
    EXPECT_EQ(company()["pending_plan_change"], text("business"));
    // Its effective date is the same end-of-cycle date the company already carries as
    // cancel_effective_at.
    EXPECT_EQ(company()["pending_plan_effective_at"], company()["cancel_effective_at"]);
}

TEST_F(CompanyFunctionsTest, MembersAreListedToTheAdministratorAndRemovedWithTheirTeamKey) {
    activate();
    {
        std::lock_guard lock(backend.state().mutex);
        // A known vault value lets the test see later that removing a member replaced the team
        // key.
        backend.state().companyVaults["acme-logistics.com"] = "sk-or-v1-team-session";
    }
    // Colleagues do not see each other's addresses.
    EXPECT_EQ(call("member", "listCompanyMembers", Json::object()).status, 403);
    // The listing holds both people with the administrator flagged; the member's own call was
    // refused with 403 just before.
    const Answer listed = call("admin", "listCompanyMembers", Json::object());
    ASSERT_EQ(listed.status, 200) << lastRaw;
    EXPECT_EQ(listed.body["result"],
              (Json{{"companyId", "acme-logistics.com"},
                    {"members",
                     {{{"uid", "admin"}, {"email", "admin@acme-logistics.com"}, {"isAdmin", true}},
                      {{"uid", "member"}, {"email", "member@acme-logistics.com"}, {"isAdmin", false}}}}}));

    struct Refusal {
        const char* caller;
        const char* memberUid;
        int http;
    };
    // Three refusals come before the real removal: a non-administrator (403), the administrator
    // removing themselves (400) and an account that is no member (404).
    for (const Refusal& r : {Refusal{"member", "admin", 403}, Refusal{"admin", "admin", 400},
                             Refusal{"admin", "stranger", 404}}) {
        SCOPED_TRACE(std::string(r.caller) + " removes " + r.memberUid);
        EXPECT_EQ(
            call(r.caller, "revokeMember", {{"companyId", "acme-logistics.com"}, {"memberUid", r.memberUid}})
                .status,
            r.http);
    }
    // The refusals left the member's link to the company in place.
    EXPECT_EQ(user("member")["company_id"], text("acme-logistics.com"));

    const Answer removed =
        call("admin", "revokeMember", {{"companyId", "acme-logistics.com"}, {"memberUid", "member"}});
    ASSERT_EQ(removed.status, 200) << lastRaw;
    EXPECT_EQ(removed.body["result"], (Json{{"status", "member_revoked"}}));
    // Removal empties company_id, returns the account to solvane_solo and lowers the seat count
    // from 2 to 1.
    EXPECT_EQ(user("member")["company_id"], text(""));
    EXPECT_EQ(user("member")["account_type"], text("solvane_solo"));
    EXPECT_EQ(company()["active_seats_count"], (Json{{"integerValue", "1"}}));
    {
        std::lock_guard lock(backend.state().mutex);
        // The team key is replaced, so a key the removed member already received no longer matches
        // the vault.
        EXPECT_NE(backend.state().companyVaults["acme-logistics.com"], "sk-or-v1-team-session");
    }
    // Only the administrator is listed now, and removing the same member a second time is answered
    // 404.
    EXPECT_EQ(call("admin", "listCompanyMembers", Json::object()).body["result"]["members"].size(), 1u);
    EXPECT_EQ(
        call("admin", "revokeMember", {{"companyId", "acme-logistics.com"}, {"memberUid", "member"}}).status,
        404);
}

TEST_F(CompanyFunctionsTest, TheManagementKeyIsKeptAsADigestAndNeverRepeated) {
    activate();
    const std::string key = "sk-or-v1-management-0123456789abcdef";
    // Only the administrator hands over a key, and a key that is no OpenRouter key is refused
    // without being repeated.
    EXPECT_EQ(call("member", "setCompanyProvisioningKey", {{"key", key}}).status, 403);
    const Answer refused = call("admin", "setCompanyProvisioningKey", {{"key", "pk-live-0123456789abcdef"}});
    EXPECT_EQ(refused.status, 400);
    // The refusal body must not repeat any part of the rejected key; lastRaw holds that body.
    EXPECT_EQ(lastRaw.find("pk-live"), std::string::npos) << lastRaw;

    const Answer saved = call("admin", "setCompanyProvisioningKey", {{"key", key}});
    ASSERT_EQ(saved.status, 200) << lastRaw;
    EXPECT_EQ(saved.body["result"], (Json{{"ok", true}}));
    std::string sessionKey;
    {
        std::lock_guard lock(backend.state().mutex);
        BackendState& state = backend.state();
        // Only a digest of the key is kept per company: 64 characters, equal to keyDigest of the
        // submitted text.
        EXPECT_EQ(state.provisioningKeyDigests["acme-logistics.com"], BackendState::keyDigest(key));
        EXPECT_EQ(state.provisioningKeyDigests["acme-logistics.com"].size(), 64u);
        // The vault now holds a session key made for the team, recognisable by its sk-or-v1-local-
        // prefix.
        sessionKey = state.companyVaults["acme-logistics.com"];
        EXPECT_NE(sessionKey.find("sk-or-v1-local-"), std::string::npos);
        // No stored document may contain the raw key in its fields; the path names any document
        // that does.
        for (const auto& [path, doc] : state.documents) {
            EXPECT_EQ(doc.fields.dump().find(key), std::string::npos) << path;
        }
    }
    // The members receive the session key made from it, never the key itself.
    const Answer session = call("member", "getDecryptedSessionKey", Json::object());
    EXPECT_EQ(session.body["result"]["apiKey"], sessionKey);

    // A nullptr data is sent as JSON null, since the clear function takes no arguments.
    EXPECT_EQ(call("member", "clearCompanyProvisioningKey", nullptr).status, 403);
    const Answer cleared = call("admin", "clearCompanyProvisioningKey", nullptr);
    ASSERT_EQ(cleared.status, 200) << lastRaw;
    EXPECT_EQ(cleared.body["result"], (Json{{"ok", true}}));
    {
        std::lock_guard lock(backend.state().mutex);
        // Clearing removes the digest entry entirely, and members then receive an empty key.
        EXPECT_EQ(backend.state().provisioningKeyDigests.count("acme-logistics.com"), 0u);
    }
    EXPECT_EQ(call("member", "getDecryptedSessionKey", Json::object()).body["result"]["apiKey"], "");
}

} // namespace

namespace {

// Who the account-type function makes a member, and who gets a company's key: only people whose
// verified address is of the domain of the company kept under that domain, which its
// administrator could have made (the administrator's own verified domain), compared without
// regard to case. A company id a person wrote into their own document proves nothing.
TEST_F(CompanyFunctionsTest, OnlyAVerifiedAddressOfALegitimateCompanysDomainJoinsIt) {
    struct Person {
        const char* uid;
        const char* email;
        bool verified;
    };
    struct Company {
        const char* id;
        const char* admin;
        const char* domain;
    };
    // Each row names a person, the company they might join, the type resolveAccountType must
    // return (nullptr when it must refuse with 400) and whether the key, the vault and the member
    // list include them.
    struct Case {
        const char* name;
        Person person;
        Company company;
        const char* accountType;
        bool getsTheKey; // with the company's id written into the person's own document
    };
    const std::vector<Case> cases = {
        {"colleague of the administrator",
         {"p1", "ana@haddad.ae", true},
         {"haddad.ae", "a1", "haddad.ae"},
         "corp_member",
         true},
        {"domain stored in other case",
         {"p2", "ana@Haddad.AE", true},
         {"haddad.ae", "a2", "HADDAD.ae"},
         "corp_member",
         true},
        {"address not verified",
         {"p3", "ana@haddad.ae", false},
         {"haddad.ae", "a3", "haddad.ae"},
         nullptr,
         false},
        {"a domain its administrator does not hold",
         {"p4", "ana@haddad-logistics.com", true},
         {"haddad-logistics.com", "a4", "haddad-logistics.com"},
         "solvane_solo",
         false},
        {"another domain",
         {"p5", "ana@elsewhere.test", true},
         {"haddad.ae", "a5", "haddad.ae"},
         "solvane_solo",
         false},
        {"a company kept under another id than its domain",
         {"p6", "ana@haddad.ae", true},
         {"c6", "a6", "haddad.ae"},
         "solvane_solo",
         false},
    };
    // Each case starts from empty documents and accounts, so neither an earlier case nor the
    // fixture's data can make a person a member.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(backend.state().mutex);
            backend.state().documents.clear();
            backend.state().accounts.clear();
            Account admin;
            admin.uid = c.company.admin;
            admin.email = std::string("boss@") + "haddad.ae";
            admin.emailVerified = true;
            backend.state().accounts[admin.uid] = admin;
            Account person;
            person.uid = c.person.uid;
            person.email = c.person.email;
            person.emailVerified = c.person.verified;
            backend.state().accounts[person.uid] = person;
            // The vault is filled for the case's company whether or not the person may read it;
            // the key check below tells the two apart.
            backend.state().companyVaults[c.company.id] = "sk-or-v1-team-key";
        }
        setDocumentAsBackend(backend.state(), std::string("companies/") + c.company.id,
                             {{"domain", text(c.company.domain)},
                              {"admin_uid", text(c.company.admin)},
                              {"subscription_status", text("active")},
                              {"max_seats", {{"integerValue", "10"}}},
                              {"active_seats_count", {{"integerValue", "1"}}}});
        // An unverified address is refused with 400 rather than given any type.
        const Answer resolved = call(c.person.uid, "resolveAccountType", nullptr);
        if (c.accountType) {
            ASSERT_EQ(resolved.status, 200) << lastRaw;
            EXPECT_EQ(resolved.body["result"]["accountType"], c.accountType);
        } else {
            EXPECT_EQ(resolved.status, 400) << lastRaw;
        }
        // The person now claims the company in their own users document; only the domain rules
        // above decide whether that claim gives access.
        setDocumentAsBackend(backend.state(), std::string("users/") + c.person.uid,
                             {{"account_type", text("corp_member")}, {"company_id", text(c.company.id)}});
        const Answer key = call(c.person.uid, "getDecryptedSessionKey", nullptr);
        ASSERT_EQ(key.status, 200) << lastRaw;
        // Those not entitled still get 200 but an empty apiKey, while getMyCompanyVault refuses
        // them with 400.
        EXPECT_EQ(key.body["result"]["apiKey"], c.getsTheKey ? "sk-or-v1-team-key" : "") << lastRaw;
        EXPECT_EQ(call(c.person.uid, "getMyCompanyVault", nullptr).status, c.getsTheKey ? 200 : 400)
            << lastRaw;
        // The administrator's document is written so that listCompanyMembers accepts the call for
        // this company.
        setDocumentAsBackend(backend.state(), std::string("users/") + c.company.admin,
                             {{"account_type", text("corp_admin")}, {"company_id", text(c.company.id)}});
        const Answer members = call(c.company.admin, "listCompanyMembers", nullptr);
        ASSERT_EQ(members.status, 200) << lastRaw;
        int listed = 0;
        // Counts list entries with the person's uid: 1 when entitled, 0 otherwise.
        for (const auto& member : members.body["result"]["members"]) {
            listed += member["uid"] == c.person.uid ? 1 : 0;
        }
        EXPECT_EQ(listed, c.getsTheKey ? 1 : 0) << lastRaw;
    }
}

} // namespace
