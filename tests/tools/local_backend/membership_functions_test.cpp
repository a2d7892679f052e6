// The functions' side of accounts and companies, held against a hostile signed-in user: the
// requests a member, a colleague or a stranger could make with a valid token, each refused.
// Seats are counted once and never beyond the plan; a revoked member stays out until the
// administrator admits them again; only the company kept under a domain takes its people; no
// company for a public mail provider's domain; the starter credit once per verified address
// ever; no company key while the company is unpaid; and the completion route takes only keys the
// backend issued and has not revoked.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "firebase_emulators.h"
#include "local_backend.h"
#include "openrouter_completions.h"
#include "public_mail_domains.h"
#include "raw_http.h"

using namespace solvane::local_backend;
using namespace solvane::local_backend::http;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

Json text(const std::string& value) {
    return {{"stringValue", value}};
}
Json integer(std::int64_t value) {
    return {{"integerValue", std::to_string(value)}};
}

class MembershipFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        addPerson("lina", "lina@haddad.ae");
        company("haddad.ae", "lina", "active", 5);
        claimInDocument("lina", "corp_admin", "haddad.ae");
        ASSERT_TRUE(backend.start());
        port = portOf(backend.hostPort());
    }

    void addPerson(const std::string& uid, const std::string& email, bool verified = true) {
        {
            std::lock_guard lock(backend.state().mutex);
            Account account;
            account.uid = uid;
            account.email = email;
            account.emailVerified = verified;
            backend.state().accounts[uid] = account;
        }
        setDocumentAsBackend(backend.state(), "users/" + uid, {{"email", text(email)}, {"uid", text(uid)}});
    }
    // A company as its onboarding and payment left it (written with the backend's own rights).
    void company(const std::string& id, const std::string& admin, const std::string& status, int seats,
                 const std::string& domain = {}) {
        setDocumentAsBackend(backend.state(), "companies/" + id,
                             {{"company_name", text("Co " + id)},
                              {"domain", text(domain.empty() ? id : domain)},
                              {"admin_uid", text(admin)},
                              {"plan", text("team_one")},
                              {"max_seats", integer(seats)},
                              {"active_seats_count", integer(1)},
                              {"subscription_status", text(status)}});
    }

    struct Answer {
        int status = 0;
        Json body;
        Json result() const { return body.value("result", Json()); }
        std::string errorStatus() const {
            return body.contains("error") ? body["error"].value("status", "") : std::string();
        }
    };
    Answer call(const std::string& uid, const std::string& function, const Json& data = Json::object()) {
        std::string token;
        {
            std::lock_guard lock(backend.state().mutex);
            token = backend.state().issueIdToken(uid);
        }
        const Reply reply =
            request(port, "POST", "/" + backend.state().projectId + "/us-central1/" + function,
                    "application/json", Json{{"data", data}}.dump(), {{"Authorization", "Bearer " + token}});
        lastRaw = reply.body;
        return {reply.status, Json::parse(reply.body, nullptr, false)};
    }
    Json document(const std::string& path) { return documentFields(backend.state(), path).value_or(Json()); }
    std::string userVault(const std::string& uid) {
        const Json vault = document("users/" + uid)["encrypted_vault"];
        return vault.is_object() ? vault.value("stringValue", "") : std::string();
    }
    std::int64_t seats(const std::string& companyId) {
        const Json count = document("companies/" + companyId)["active_seats_count"];
        return count.is_object() ? std::stoll(count.value("integerValue", "0")) : -1;
    }
    // What a person's own document says, written as the rules would let no client write it
    // (as if they had got round them): the functions must not take it as membership.
    void claimInDocument(const std::string& uid, const std::string& type, const std::string& companyId) {
        updateFieldsAsBackend(backend.state(), "users/" + uid,
                              {{"account_type", text(type)}, {"company_id", text(companyId)}});
    }
    std::vector<std::string> listedUids(const std::string& admin) {
        std::vector<std::string> uids;
        for (const auto& member :
             call(admin, "listCompanyMembers").result().value("members", Json::array())) {
            uids.push_back(member.value("uid", ""));
        }
        return uids;
    }
    // One chat completion with `key` as bearer.
    Reply completion(const std::string& key) {
        return request(
            port, "POST", kChatCompletionsPath, "application/json",
            Json{{"model", "openai/gpt-4o"}, {"messages", {{{"role", "user"}, {"content", "Hi"}}}}}.dump(),
            key.empty()
                ? std::vector<std::pair<std::string, std::string>>{}
                : std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer " + key}});
    }
    // Its status.
    int complete(const std::string& key) { return completion(key).status; }
    double number(const std::string& path, const char* field) {
        const Json value = document(path)[field];
        return value.is_object() ? value.value("doubleValue", 0.0) : 0.0;
    }
    // A Firestore request with the person's own token.
    Reply asPerson(const std::string& uid, const std::string& method, const std::string& target,
                   const Json& fields = nullptr) {
        std::string token;
        {
            std::lock_guard lock(backend.state().mutex);
            token = backend.state().issueIdToken(uid);
        }
        return request(
            port, method,
            "/v1/projects/" + backend.state().projectId + "/databases/(default)/documents/" + target,
            fields.is_null() ? "" : "application/json",
            fields.is_null() ? "" : Json{{"fields", fields}}.dump(), {{"Authorization", "Bearer " + token}});
    }
    // The administrator hands over a management key; the team's session key comes from it.
    std::string setTeamKey(const std::string& admin) {
        EXPECT_EQ(call(admin, "setCompanyProvisioningKey", {{"key", "sk-or-v1-management-0123456789abcdef"}})
                      .status,
                  200)
            << lastRaw;
        std::lock_guard lock(backend.state().mutex);
        return backend.state().companyVaults
            [fs::getString(backend.state().documents["users/" + admin], "company_id").value_or("")];
    }

    LocalBackend backend;
    std::uint16_t port = 0;
    std::string lastRaw;
};

// However often a colleague asks, their seat is counted once; the plan's seats are never
// exceeded, and the one who finds none is told so, clearly, with nothing written.
TEST_F(MembershipFunctionsTest, ASeatIsCountedOnceAndThePlansSeatsAreNeverExceeded) {
    struct Plan {
        int maxSeats;
        int colleagues;
        int callsEach;
    };
    for (const Plan& plan : {Plan{5, 8, 3}, Plan{10, 3, 8}, Plan{1, 2, 2}, Plan{2, 4, 1}}) {
        SCOPED_TRACE("seats " + std::to_string(plan.maxSeats) + ", colleagues " +
                     std::to_string(plan.colleagues));
        const std::string domain =
            "seats" + std::to_string(plan.maxSeats) + "-" + std::to_string(plan.colleagues) + ".test";
        addPerson("boss-" + domain, "boss@" + domain);
        company(domain, "boss-" + domain, "active", plan.maxSeats);
        claimInDocument("boss-" + domain, "corp_admin", domain);
        int admitted = 0;
        for (int round = 0; round < plan.callsEach; ++round) {
            for (int i = 0; i < plan.colleagues; ++i) {
                const std::string uid = "c" + std::to_string(i) + "-" + domain;
                if (round == 0) {
                    addPerson(uid, "c" + std::to_string(i) + "@" + domain);
                }
                const Answer answer = call(uid, "resolveAccountType");
                const bool hasSeat = i < plan.maxSeats - 1;
                if (hasSeat) {
                    ASSERT_EQ(answer.status, 200) << lastRaw;
                    EXPECT_EQ(answer.result(), (Json{{"accountType", "corp_member"}, {"companyId", domain}}));
                    EXPECT_EQ(document("users/" + uid)["account_type"], text("corp_member"));
                    admitted += round == 0 ? 1 : 0;
                } else {
                    EXPECT_EQ(answer.status, 429) << lastRaw;
                    EXPECT_EQ(answer.errorStatus(), "RESOURCE_EXHAUSTED");
                    EXPECT_NE(answer.body.value("error", Json::object()).value("message", "").find("seat"),
                              std::string::npos);
                    EXPECT_FALSE(document("users/" + uid).contains("account_type"));
                    EXPECT_FALSE(documentFields(backend.state(), "companies/" + domain + "/members/" + uid));
                }
                EXPECT_LE(seats(domain), plan.maxSeats);
            }
        }
        EXPECT_EQ(seats(domain), 1 + admitted);
        EXPECT_EQ(listedUids("boss-" + domain).size(), static_cast<std::size_t>(1 + admitted));
    }
}

// A member who deletes their account frees their seat; the address signed up anew is admitted
// again while a seat is free.
TEST_F(MembershipFunctionsTest, ADeletedMembersSeatIsFreedForTheNext) {
    addPerson("omar", "omar@haddad.ae");
    for (int i = 0; i < 3; ++i) {
        addPerson("c" + std::to_string(i), "c" + std::to_string(i) + "@haddad.ae");
        ASSERT_EQ(call("c" + std::to_string(i), "resolveAccountType").status, 200) << lastRaw;
    }
    ASSERT_EQ(call("omar", "resolveAccountType").status, 200) << lastRaw;
    ASSERT_EQ(seats("haddad.ae"), 5);
    ASSERT_EQ(call("omar", "deleteMyAccount", {{"forfeitAccepted", true}}).status, 200) << lastRaw;
    EXPECT_EQ(seats("haddad.ae"), 4);
    EXPECT_FALSE(documentFields(backend.state(), "companies/haddad.ae/members/omar"));
    addPerson("omar2", "omar@haddad.ae");
    EXPECT_EQ(call("omar2", "resolveAccountType").result()["accountType"], "corp_member");
    EXPECT_EQ(seats("haddad.ae"), 5);
    addPerson("late", "late@haddad.ae");
    EXPECT_EQ(call("late", "resolveAccountType").status, 429);
}

// A revoked member asks again, writes the company back into their own document and asks for the
// key: nothing lets them in, until the administrator admits them again.
TEST_F(MembershipFunctionsTest, ARevokedMemberStaysOutUntilTheAdministratorAdmitsThemAgain) {
    addPerson("omar", "omar@haddad.ae");
    addPerson("kay", "kay@haddad.ae");
    const std::string teamKey = setTeamKey("lina");
    ASSERT_EQ(call("omar", "resolveAccountType").result()["accountType"], "corp_member");
    claimInDocument("omar", "corp_member", "haddad.ae"); // the verification screen's copy
    ASSERT_EQ(call("omar", "getMyCompanyVault").status, 200);
    ASSERT_EQ(seats("haddad.ae"), 2);

    ASSERT_EQ(call("lina", "revokeMember", {{"companyId", "haddad.ae"}, {"memberUid", "omar"}}).result(),
              (Json{{"status", "member_revoked"}}));
    EXPECT_EQ(seats("haddad.ae"), 1);
    EXPECT_EQ(document("users/omar")["account_type"], text("solvane_solo"));
    EXPECT_EQ(document("companies/haddad.ae/members/omar")["status"], text("revoked"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const Answer again = call("omar", "resolveAccountType");
        ASSERT_EQ(again.status, 200) << lastRaw;
        EXPECT_EQ(again.result(), (Json{{"accountType", "solvane_solo"}, {"companyId", ""}}));
        EXPECT_EQ(seats("haddad.ae"), 1);
    }
    claimInDocument("omar", "corp_member", "haddad.ae");
    EXPECT_EQ(call("omar", "getMyCompanyVault").status, 400) << lastRaw;
    EXPECT_EQ(call("omar", "getDecryptedSessionKey").result()["apiKey"], "");
    EXPECT_EQ(listedUids("lina"), std::vector<std::string>{"lina"});
    // The key the member held when removed no longer works; the team's new one does.
    EXPECT_EQ(complete(teamKey), 401);
    std::string newTeamKey;
    {
        std::lock_guard lock(backend.state().mutex);
        newTeamKey = backend.state().companyVaults["haddad.ae"];
    }
    EXPECT_EQ(complete(newTeamKey), 200);

    // Only the administrator admits again, only a removed member, and a seat is counted again.
    EXPECT_EQ(call("kay", "admitMember", {{"companyId", "haddad.ae"}, {"memberUid", "omar"}}).status, 403);
    EXPECT_EQ(call("lina", "admitMember", {{"companyId", "haddad.ae"}, {"memberUid", "kay"}}).status, 404);
    ASSERT_EQ(call("lina", "admitMember", {{"companyId", "haddad.ae"}, {"memberUid", "omar"}}).result(),
              (Json{{"status", "member_admitted"}}));
    EXPECT_EQ(seats("haddad.ae"), 2);
    EXPECT_EQ(document("users/omar")["account_type"], text("corp_member"));
    EXPECT_EQ(call("omar", "getMyCompanyVault").result()["encryptedVault"], newTeamKey);
    EXPECT_EQ(call("omar", "resolveAccountType").result()["accountType"], "corp_member");
    EXPECT_EQ(seats("haddad.ae"), 2);
}

// A colleague who made a second company for the domain (past the rules, or before them) takes
// nobody: the account type resolves into the company kept under the domain, its administrator
// stays its administrator, and the second company is neither paid for nor shown anyone.
TEST_F(MembershipFunctionsTest, OnlyTheCompanyKeptUnderTheDomainTakesItsPeople) {
    addPerson("hadi", "hadi@haddad.ae");
    addPerson("omar", "omar@haddad.ae");
    company("aaa-second", "hadi", "active", 50, "haddad.ae");
    claimInDocument("hadi", "corp_admin", "aaa-second");

    EXPECT_EQ(call("lina", "resolveAccountType").result(),
              (Json{{"accountType", "corp_admin"}, {"companyId", "haddad.ae"}}));
    EXPECT_EQ(call("omar", "resolveAccountType").result(),
              (Json{{"accountType", "corp_member"}, {"companyId", "haddad.ae"}}));
    claimInDocument("omar", "corp_member", "aaa-second");
    EXPECT_EQ(listedUids("hadi"), std::vector<std::string>{"hadi"});
    EXPECT_EQ(call("hadi", "createCorporateCheckout",
                   {{"companyId", "aaa-second"}, {"plan", "business"}, {"isAnnual", false}})
                  .status,
              400)
        << lastRaw;
    EXPECT_EQ(seats("aaa-second"), 1);
}

// A company for a public mail provider's domain (past the rules) takes nobody and is never paid
// for: the widely used providers and a sample spread over the whole maintained list.
TEST_F(MembershipFunctionsTest, ACompanyForAPublicMailDomainTakesNobodyAndIsNotPaidFor) {
    std::vector<std::string> domains = {"web.de", "yahoo.co.uk", "mail.ru", "qq.com", "gmail.com"};
    std::size_t i = 0;
    for (const std::string& domain : publicMailDomains()) {
        if (i++ % 1000 == 0) {
            domains.push_back(domain);
        }
    }
    for (const std::string& domain : domains) {
        SCOPED_TRACE(domain);
        addPerson("admin@" + domain, "admin@" + domain);
        addPerson("user@" + domain, "user@" + domain);
        company(domain, "admin@" + domain, "active", 50);
        EXPECT_EQ(call("user@" + domain, "resolveAccountType").result(),
                  (Json{{"accountType", "solvane_solo"}, {"companyId", ""}}));
        EXPECT_EQ(seats(domain), 1);
        EXPECT_EQ(call("admin@" + domain, "createCorporateCheckout",
                       {{"companyId", domain}, {"plan", "business"}, {"isAnnual", false}})
                      .status,
                  400)
            << lastRaw;
    }
}

// The starter credit goes to an address its holder has shown to be theirs, once per person ever:
// not to an unverified account, and not again after the account is deleted and made anew with
// the same mailbox, however its address is spelled.
TEST_F(MembershipFunctionsTest, TheStarterCreditGoesOncePerVerifiedAddressEver) {
    const auto balance = [&](const std::string& uid) {
        const Json value = document("users/" + uid)["balance"];
        return value.is_object() ? value.value("doubleValue", 0.0) : 0.0;
    };
    addPerson("u1", "omar@gmail.com", false);
    const Answer unverified = call("u1", "claimStarterCredit", nullptr);
    ASSERT_EQ(unverified.status, 200) << lastRaw;
    EXPECT_EQ(unverified.result()["granted"], false);
    EXPECT_EQ(unverified.result()["reason"], "email_not_verified");
    EXPECT_EQ(balance("u1"), 0.0);

    markEmailVerified(backend.state(), "omar@gmail.com");
    EXPECT_EQ(call("u1", "claimStarterCredit", nullptr).result()["granted"], true);
    EXPECT_EQ(call("u1", "claimStarterCredit", nullptr).result()["granted"], false);
    EXPECT_EQ(balance("u1"), 5.0);
    ASSERT_EQ(call("u1", "deleteMyAccount", {{"forfeitAccepted", true}}).status, 200) << lastRaw;

    struct Again {
        const char* uid;
        const char* email;
        bool granted;
    };
    // Every spelling of the same mailbox, as the provider delivers it: letter case, dots and
    // "+" tags at Gmail, its other domain, a trailing dot, full-width letters; and different
    // mailboxes, which get their own.
    for (const Again& again :
         {Again{"u2", "omar@gmail.com", false}, Again{"u3", "Omar@GMail.com", false},
          Again{"u5", "o.m.a.r@gmail.com", false}, Again{"u6", "omar+1@gmail.com", false},
          Again{"u7", "omar@googlemail.com", false}, Again{"u8", "omar@gmail.com.", false},
          Again{"u9", "O.Mar+credit@GoogleMail.com.", false},
          Again{"u10", "\xef\xbd\x8fmar@gmail.com", false}, Again{"u11", "omar@gmail.co", true},
          Again{"u4", "omar2@gmail.com", true}, Again{"u12", "o.mar@outlook.com", true},
          Again{"u13", "o.mar+2@outlook.com", false}, Again{"u14", "omar@outlook.com", true}}) {
        SCOPED_TRACE(again.email);
        addPerson(again.uid, again.email);
        const Answer claimed = call(again.uid, "claimStarterCredit", nullptr);
        ASSERT_EQ(claimed.status, 200) << lastRaw;
        EXPECT_EQ(claimed.result()["granted"], again.granted);
        EXPECT_EQ(balance(again.uid), again.granted ? 5.0 : 0.0);
    }
    // What the backend keeps of the addresses is not the addresses.
    std::lock_guard lock(backend.state().mutex);
    for (const std::string& kept : backend.state().starterCreditAddresses) {
        EXPECT_EQ(kept.find("omar"), std::string::npos);
        EXPECT_EQ(kept.find("gmail"), std::string::npos);
    }
}

// The administrator of an unpaid company gets no company key, whatever was handed over; once the
// company is paid for, the team gets it.
TEST_F(MembershipFunctionsTest, AnUnpaidCompanyGivesNobodyItsKey) {
    addPerson("rami", "rami@draft.test");
    company("draft.test", "rami", "pending_payment", 0);
    claimInDocument("rami", "corp_admin", "draft.test");
    const std::string key = setTeamKey("rami");
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(call("rami", "getMyCompanyVault").status, 400) << lastRaw;
    EXPECT_EQ(call("rami", "getDecryptedSessionKey").result()["apiKey"], "");

    const Answer checkout = call("rami", "createCorporateCheckout",
                                 {{"companyId", "draft.test"}, {"plan", "team_one"}, {"isAnnual", false}});
    ASSERT_EQ(checkout.status, 200) << lastRaw;
    const std::string url = checkout.result()["checkoutUrl"];
    ASSERT_EQ(request(port, "GET", url.substr(url.find("/checkout/"))).status, 200);
    EXPECT_EQ(call("rami", "getMyCompanyVault").result()["encryptedVault"], key);
    EXPECT_EQ(call("rami", "getDecryptedSessionKey").result()["apiKey"], key);
}

// A person's seat, key and records go with their account whichever way it is deleted: through
// deleteMyAccount or through the Auth route any signed-in client may call.
TEST_F(MembershipFunctionsTest, TheSeatAndRecordsGoWithTheAccountWhicheverWayItIsDeleted) {
    const std::string teamKey = setTeamKey("lina");
    struct Way {
        const char* name;
        std::function<int(const std::string& uid)> remove;
    };
    const std::vector<Way> ways = {
        {"deleteMyAccount",
         [&](const std::string& uid) {
             return call(uid, "deleteMyAccount", {{"forfeitAccepted", true}}).status;
         }},
        {"accounts:delete",
         [&](const std::string& uid) {
             std::string token;
             {
                 std::lock_guard lock(backend.state().mutex);
                 token = backend.state().issueIdToken(uid);
             }
             return request(port, "POST", "/identitytoolkit.googleapis.com/v1/accounts:delete?key=k",
                            "application/json", Json{{"idToken", token}}.dump())
                 .status;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string member = std::string("m-") + way.name;
        const std::string solo = std::string("s-") + way.name;
        addPerson(member, member + "@haddad.ae");
        ASSERT_EQ(call(member, "resolveAccountType").result()["accountType"], "corp_member") << lastRaw;
        addPerson(solo, solo + "@gmail.com");
        ASSERT_EQ(call(solo, "claimStarterCredit", nullptr).result()["granted"], true);
        ASSERT_EQ(call(solo, "mintProvisionedKey", {{"creditAmount", 5.0}}).status, 200) << lastRaw;
        const std::string soloKey = userVault(solo);
        const std::int64_t seatsBefore = seats("haddad.ae");

        ASSERT_EQ(way.remove(member), 200);
        EXPECT_EQ(seats("haddad.ae"), seatsBefore - 1);
        EXPECT_FALSE(documentFields(backend.state(), "companies/haddad.ae/members/" + member));
        EXPECT_FALSE(documentFields(backend.state(), "users/" + member));
        const auto listed = listedUids("lina");
        EXPECT_EQ(std::count(listed.begin(), listed.end(), member), 0);
        ASSERT_EQ(way.remove(solo), 200);
        EXPECT_EQ(complete(soloKey), 401);
        EXPECT_FALSE(documentFields(backend.state(), "users/" + solo));
        // The team's key stays the team's.
        EXPECT_EQ(complete(teamKey), 200);
        // Once gone, there is nothing to delete again.
        std::lock_guard lock(backend.state().mutex);
        EXPECT_FALSE(backend.state().accounts.contains(member));
    }
}

// One company per domain however the addresses of its people spell it: in another Unicode case,
// in capitals, with a trailing dot; the company is kept under the domain's canonical form, and a
// company kept under another spelling (past the rules) takes nobody and is never paid for.
TEST_F(MembershipFunctionsTest, ADomainIsOneCompanyHoweverItsAddressesSpellIt) {
    addPerson("uli", "uli@Ünicorp.test");
    company("xn--nicorp-2ya.test", "uli", "active", 10);
    struct Case {
        const char* uid;
        const char* email;
        const char* accountType;
        const char* companyId;
    };
    for (const Case& c : {Case{"uli", "uli@Ünicorp.test", "corp_admin", "xn--nicorp-2ya.test"},
                          Case{"una", "una@ÜNICORP.test", "corp_member", "xn--nicorp-2ya.test"},
                          Case{"ugo", "ugo@ünicorp.test.", "corp_member", "xn--nicorp-2ya.test"},
                          Case{"upu", "upu@xn--nicorp-2ya.test", "corp_member", "xn--nicorp-2ya.test"},
                          Case{"omar", "omar@Haddad.AE.", "corp_member", "haddad.ae"},
                          Case{"fake", "fake@unicorp.test", "solvane_solo", ""}}) {
        SCOPED_TRACE(c.email);
        if (std::string(c.uid) != "uli") {
            addPerson(c.uid, c.email);
        }
        EXPECT_EQ(call(c.uid, "resolveAccountType").result(),
                  (Json{{"accountType", c.accountType}, {"companyId", c.companyId}}))
            << lastRaw;
    }
    EXPECT_EQ(seats("xn--nicorp-2ya.test"), 4);
    EXPECT_EQ(listedUids("uli").size(), 4u);

    // Kept under a spelling of its domain rather than the domain: nobody joins, nothing is paid.
    for (const std::string& id :
         {std::string("ünicorp.test"), std::string("yahóo.com"), std::string("xn--yaho-sqa.com")}) {
        SCOPED_TRACE(id);
        const std::string admin = "boss-" + id;
        addPerson(admin, "boss@" + id);
        company(id, admin, "pending_payment", 0, id == "xn--yaho-sqa.com" ? "yahóo.com" : id);
        claimInDocument(admin, "corp_admin", id);
        EXPECT_EQ(call(admin, "createCorporateCheckout",
                       {{"companyId", id}, {"plan", "business"}, {"isAnnual", false}})
                      .status,
                  400)
            << lastRaw;
    }
    addPerson("yara", "yara@YAHÓO.com");
    EXPECT_EQ(call("yara", "resolveAccountType").result(),
              (Json{{"accountType", "solvane_solo"}, {"companyId", ""}}));
}

// Whoever opens a company and never pays holds its domain only for a while: once the set time
// has passed since the company was last written, the backend lets it go (its administrator is on
// their own again and its checkout no longer pays for anything), and the domain's rightful
// administrator can open it. A paid company keeps its domain.
TEST_F(MembershipFunctionsTest, AnUnpaidCompanyLetsItsDomainGoAfterASetTime) {
    auto clock = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
    std::chrono::seconds hold{};
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().now = [clock] { return *clock; };
        hold = backend.state().unpaidCompanyHold;
    }
    addPerson("rami", "rami@draft.test");
    addPerson("pia", "pia@draft.test");
    const auto onboarding = [](const std::string& admin) {
        return Json{{"company_name", text("Draft")},
                    {"domain", text("draft.test")},
                    {"admin_uid", text(admin)},
                    {"plan", text("team_one")},
                    {"max_seats", integer(0)},
                    {"active_seats_count", integer(1)},
                    {"subscription_status", text("pending_payment")}};
    };
    const std::string create = "companies/draft.test?currentDocument.exists=false";
    const Reply opened = asPerson("rami", "PATCH", create, onboarding("rami"));
    ASSERT_EQ(opened.status, 200) << opened.body;
    claimInDocument("rami", "corp_admin", "draft.test");
    const Answer checkout = call("rami", "createCorporateCheckout",
                                 {{"companyId", "draft.test"}, {"plan", "team_one"}, {"isAnnual", false}});
    ASSERT_EQ(checkout.status, 200) << lastRaw;
    const std::string url = checkout.result()["checkoutUrl"];

    struct Step {
        const char* name;
        std::chrono::seconds after; // since the company was opened
        int piaOpens;
    };
    for (const Step& step : {Step{"at once", std::chrono::seconds(0), 403},
                             Step{"a second before the time is up", hold - std::chrono::seconds(1), 403}}) {
        SCOPED_TRACE(step.name);
        *clock += step.after;
        EXPECT_EQ(asPerson("pia", "PATCH", create, onboarding("pia")).status, step.piaOpens);
        *clock -= step.after;
    }
    // The administrator pressing checkout again is a write: the time starts again from it.
    *clock += hold - std::chrono::seconds(1);
    ASSERT_EQ(asPerson("rami", "PATCH",
                       "companies/draft.test?updateMask.fieldPaths=company_name&currentDocument.exists=true",
                       {{"company_name", text("Draft Group")}})
                  .status,
              200);
    *clock += hold - std::chrono::seconds(1);
    EXPECT_EQ(asPerson("pia", "PATCH", create, onboarding("pia")).status, 403);
    *clock += std::chrono::seconds(1);
    EXPECT_EQ(asPerson("pia", "PATCH", create, onboarding("pia")).status, 200);
    EXPECT_EQ(document("users/rami")["account_type"], text("solvane_solo"));
    EXPECT_EQ(document("users/rami")["company_id"], text(""));
    EXPECT_EQ(request(port, "GET", url.substr(url.find("/checkout/"))).status, 404);
    EXPECT_EQ(document("companies/draft.test")["admin_uid"], text("pia"));

    // The paid company of SetUp, long after: still its administrator's.
    *clock += 50 * hold;
    EXPECT_EQ(call("lina", "resolveAccountType").result()["accountType"], "corp_admin");
    EXPECT_EQ(document("companies/haddad.ae")["admin_uid"], text("lina"));
}

// The completions of a key are charged to whoever holds it, by the cost each answer reports:
// off the balance of one's own key (and into the month's spending, which the settings page shows
// as "Total Spent"), into the company's spending for a team key. A key whose credit is spent is
// refused as OpenRouter refuses it.
TEST_F(MembershipFunctionsTest, CompletionsAreChargedToTheKeysHolder) {
    addPerson("solo", "solo@gmail.com");
    ASSERT_EQ(call("solo", "claimStarterCredit", nullptr).result()["granted"], true);
    ASSERT_EQ(call("solo", "mintProvisionedKey", {{"creditAmount", 5.0}}).status, 200) << lastRaw;
    const std::string key = userVault("solo");
    double spent = 0;
    for (int i = 0; i < 3; ++i) {
        const Reply answer = completion(key);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const double cost = Json::parse(answer.body)["usage"]["cost"].get<double>();
        EXPECT_GT(cost, 0.0);
        spent += cost;
        EXPECT_DOUBLE_EQ(number("users/solo", "balance"), 5.0 - spent);
        EXPECT_DOUBLE_EQ(number("users/solo", "monthly_spend"), spent);
    }

    // The last cent goes; then OpenRouter's own refusal.
    updateFieldsAsBackend(backend.state(), "users/solo", {{"balance", {{"doubleValue", 0.000001}}}});
    EXPECT_EQ(complete(key), 200);
    EXPECT_LT(number("users/solo", "balance"), 0.0);
    const Reply refused = completion(key);
    EXPECT_EQ(refused.status, 402);
    const Json error = Json::parse(refused.body, nullptr, false);
    ASSERT_TRUE(error.is_object() && error.contains("error")) << refused.body;
    EXPECT_EQ(error["error"].value("code", 0), 402);
    EXPECT_FALSE(error["error"].value("message", "").empty());
    // Bought credit makes the key work again.
    updateFieldsAsBackend(backend.state(), "users/solo", {{"balance", {{"doubleValue", 20.0}}}});
    EXPECT_EQ(complete(key), 200);

    // A team key: the company's spending; the members' own documents are not charged.
    addPerson("omar", "omar@haddad.ae");
    ASSERT_EQ(call("omar", "resolveAccountType").result()["accountType"], "corp_member");
    const std::string teamKey = setTeamKey("lina");
    const Reply team = completion(teamKey);
    ASSERT_EQ(team.status, 200);
    const double teamCost = Json::parse(team.body)["usage"]["cost"].get<double>();
    EXPECT_DOUBLE_EQ(number("companies/haddad.ae", "monthly_spend"), teamCost);
    EXPECT_DOUBLE_EQ(number("users/omar", "monthly_spend"), 0.0);

    // A new month's spending starts from nothing.
    const double before = number("users/solo", "monthly_spend");
    EXPECT_GT(before, 0.0);
    {
        std::lock_guard lock(backend.state().mutex);
        backend.state().now = [] { return std::chrono::system_clock::now() + std::chrono::hours(24 * 32); };
    }
    const Reply nextMonth = completion(key);
    ASSERT_EQ(nextMonth.status, 200);
    EXPECT_DOUBLE_EQ(number("users/solo", "monthly_spend"),
                     Json::parse(nextMonth.body)["usage"]["cost"].get<double>());
}

// The completion route takes the keys the backend issued and still holds live, and nothing
// else: not a made-up text, not a near copy of a live key, not a key replaced, withdrawn or
// belonging to a deleted account.
TEST_F(MembershipFunctionsTest, TheCompletionRouteTakesOnlyLiveKeysTheBackendIssued) {
    addPerson("solo", "solo@gmail.com");
    ASSERT_EQ(call("solo", "claimStarterCredit", nullptr).result()["granted"], true);
    ASSERT_EQ(call("solo", "mintProvisionedKey", {{"creditAmount", 5.0}}).status, 200) << lastRaw;
    const std::string first = userVault("solo");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(complete(first), 200);
    for (const std::string& forged :
         {std::string("sk-or-v1-0123456789abcdef0123456789abcdef"), std::string("anything"), first + "x",
          first.substr(0, first.size() - 1), BackendState::keyDigest(first), std::string("owner")}) {
        SCOPED_TRACE(forged);
        EXPECT_EQ(complete(forged), 401);
    }
    EXPECT_EQ(complete(""), 401);

    // Replaced by a new key: the old one stops working.
    ASSERT_EQ(call("solo", "mintProvisionedKey", {{"creditAmount", 5.0}}).status, 200) << lastRaw;
    const std::string second = userVault("solo");
    EXPECT_EQ(complete(first), 401);
    EXPECT_EQ(complete(second), 200);

    // The team key: withdrawn with the management key.
    const std::string teamKey = setTeamKey("lina");
    EXPECT_EQ(complete(teamKey), 200);
    ASSERT_EQ(call("lina", "clearCompanyProvisioningKey", nullptr).status, 200);
    EXPECT_EQ(complete(teamKey), 401);

    // The account goes, and its key with it.
    ASSERT_EQ(call("solo", "deleteMyAccount", {{"forfeitAccepted", true}}).status, 200) << lastRaw;
    EXPECT_EQ(complete(second), 401);
}

} // namespace
