// The Cloud Functions emulator's routes: POST /<project>/us-central1/<name> with {"data": …}
// and the caller's ID token as bearer, answering {"result": …} or {"error": {status, message}}.
// The behaviour is a plausible stand-in for the vendor's functions: balances in the users
// document, key vaults, account types by e-mail domain, company members and plans, and checkout
// pages on this server that complete the payment when opened. Membership is the backend's alone
// (company_membership.h).

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "company_membership.h"
#include "public_mail_domains.h"
#include "routes.h"
#include "server.h"
#include "state.h"
#include "json/bounded_json.h"

namespace solvane::local_backend {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kStarterCredit = 5.0;
// The largest body of a call: {"data": …} with a few short fields.
constexpr std::size_t kMaxCallBytes = 64 * 1024;

// A refusal the function reports to its caller.
struct CallError {
    int http;
    std::string status;
    std::string message;
};

Response errorResponse(const CallError& error) {
    return Response::json(error.http, {{"error", {{"status", error.status}, {"message", error.message}}}});
}

[[noreturn]] void refuse(int http, std::string status, std::string message) {
    throw CallError{http, std::move(status), std::move(message)};
}

struct Call {
    BackendState& state;
    std::string uid;
    Json data;

    // Reading never creates the document: its existence is what the Firestore routes report.
    const Document* findUserDocument() const {
        const auto it = state.documents.find("users/" + uid);
        return it == state.documents.end() ? nullptr : &it->second;
    }
    // For the backend's own writes; a missing document is created, as a merge write would.
    Document& userDocumentForWrite() {
        auto& doc = state.documents["users/" + uid];
        local_backend::touch(state, doc);
        return doc;
    }
    std::string userText(const char* field) const {
        const auto* doc = findUserDocument();
        return doc ? fs::getString(*doc, field).value_or("") : std::string();
    }
    double userNumber(const char* field) const {
        const auto* doc = findUserDocument();
        return doc ? fs::getNumber(*doc, field).value_or(0) : 0;
    }
    const Account& account() const { return state.accounts.at(uid); }

    std::string text(const char* key) const {
        if (!data.is_object() || !data.contains(key) || !data[key].is_string()) {
            refuse(400, "INVALID_ARGUMENT", std::string("\"") + key + "\" must be a text");
        }
        return data[key].get<std::string>();
    }
    double number(const char* key) const {
        if (!data.is_object() || !data.contains(key) || !data[key].is_number()) {
            refuse(400, "INVALID_ARGUMENT", std::string("\"") + key + "\" must be a number");
        }
        return data[key].get<double>();
    }
    bool flag(const char* key) const {
        if (!data.is_object() || !data.contains(key) || !data[key].is_boolean()) {
            refuse(400, "INVALID_ARGUMENT", std::string("\"") + key + "\" must be a boolean");
        }
        return data[key].get<bool>();
    }

    std::string companyIdOfUser() const { return userText("company_id"); }

    // The company the caller's document names, when the caller belongs to it; null otherwise
    // (a company id in the caller's own document proves nothing without the backend's record).
    const Document* companyOfUser() const {
        const auto companyId = companyIdOfUser();
        const auto it = state.documents.find(companyPath(companyId));
        if (companyId.empty() || it == state.documents.end() ||
            !belongsTo(state, companyId, it->second, uid)) {
            return nullptr;
        }
        return &it->second;
    }

    // The company document the caller administers; refuses otherwise.
    Document& administeredCompany(const std::string& companyId) {
        const auto it = state.documents.find("companies/" + companyId);
        if (companyId.empty() || it == state.documents.end()) {
            refuse(404, "NOT_FOUND", "Company not found");
        }
        if (fs::getString(it->second, "admin_uid").value_or("") != uid) {
            refuse(403, "PERMISSION_DENIED", "Only the company administrator can do this");
        }
        local_backend::touch(state, it->second);
        return it->second;
    }
};

// Seats of each corporate plan (upper end of its range); variant keys carry a period suffix.
int maxSeatsOf(std::string plan) {
    for (const char* suffix : {"_monthly", "_annual"}) {
        const std::string s = suffix;
        if (plan.size() > s.size() && plan.compare(plan.size() - s.size(), s.size(), s) == 0) {
            plan.erase(plan.size() - s.size());
        }
    }
    if (plan == "team_one") {
        return 5;
    }
    if (plan == "team_two") {
        return 10;
    }
    if (plan == "team_three") {
        return 15;
    }
    if (plan == "business") {
        return 50;
    }
    if (plan == "enterprise") {
        return 100;
    }
    if (plan == "enterprise_plus") {
        return 200;
    }
    return 0;
}

// The end of the cycle paid now: a month or a year from `now`.
std::string cycleEnd(const BackendState& state, bool isAnnual) {
    return BackendState::toRfc3339(state.now() + std::chrono::hours(24 * (isAnnual ? 365 : 30)));
}

// `cancel_effective_at` names the end of the paid cycle (what the cancellation dialog names);
// an older document without it counts a month from now.
nlohmann::ordered_json cycleEndOf(const BackendState& state, const Document& company) {
    if (company.fields.contains("cancel_effective_at")) {
        return company.fields["cancel_effective_at"];
    }
    return fs::timestamp(cycleEnd(state, false));
}

constexpr char kNoFreeSeat[] =
    "Every seat of your company's plan is taken. Ask your company's administrator to free a seat or "
    "move to a larger plan, then try again.";

std::string checkoutFor(Call& call, Payment payment) {
    payment.id = "cs_local_" + BackendState::randomToken(24);
    payment.uid = call.uid;
    call.state.payments[payment.id] = payment;
    return call.state.baseUrl + "/checkout/" + payment.id;
}

using Function = std::function<Json(Call&)>;

std::map<std::string, Function> functions() {
    std::map<std::string, Function> table;

    table["getMyCompanyVault"] = [](Call& call) -> Json {
        const auto companyId = call.companyIdOfUser();
        const Document* company = call.companyOfUser();
        if (!company) {
            refuse(400, "FAILED_PRECONDITION", "You are not a member of a company");
        }
        // An unpaid (or ended) subscription gives nobody the company's key.
        if (!subscriptionRuns(*company)) {
            refuse(400, "FAILED_PRECONDITION", "Your company's subscription is not active");
        }
        const auto vault = call.state.companyVaults.find(companyId);
        if (vault == call.state.companyVaults.end()) {
            refuse(400, "FAILED_PRECONDITION", "Your company has no management key yet");
        }
        return {{"encryptedVault", vault->second}};
    };

    table["mintProvisionedKey"] = [](Call& call) -> Json {
        call.number("creditAmount");
        if (!call.companyIdOfUser().empty()) {
            refuse(400, "FAILED_PRECONDITION", "Company members use the company key");
        }
        if (call.userNumber("balance") <= 0) {
            refuse(400, "FAILED_PRECONDITION", "No credit left. Please top up.");
        }
        // One key per person: the one it replaces stops working.
        call.state.revokeOpenRouterKey(call.userText("encrypted_vault"));
        fs::set(call.userDocumentForWrite(), "encrypted_vault",
                fs::string(call.state.issueOpenRouterKey("user:" + call.uid)));
        return {{"ok", true}};
    };

    table["getDecryptedSessionKey"] = [](Call& call) -> Json {
        const auto companyId = call.companyIdOfUser();
        std::string key;
        if (!companyId.empty()) {
            // Only a running company the caller belongs to hands out its key.
            const Document* company = call.companyOfUser();
            const auto vault = call.state.companyVaults.find(companyId);
            key = !company || !subscriptionRuns(*company) || vault == call.state.companyVaults.end()
                      ? ""
                      : vault->second;
        } else {
            key = call.userText("encrypted_vault");
        }
        return {{"apiKey", key}};
    };

    table["resolveAccountType"] = [](Call& call) -> Json {
        const auto& account = call.account();
        if (!account.emailVerified) {
            refuse(400, "FAILED_PRECONDITION", "Verify your e-mail address first");
        }
        // The verified address decides: the one company that holds its domain, if any.
        const auto domain = emailDomainOf(account.email);
        std::string accountType = "solvane_solo";
        std::string companyId;
        if (Document* company = companyOfDomain(call.state, domain)) {
            if (fs::getString(*company, "admin_uid").value_or("") == call.uid) {
                accountType = "corp_admin";
                companyId = domain;
            } else if (legitimate(call.state, domain, *company) && subscriptionRuns(*company)) {
                switch (admit(call.state, domain, *company, call.uid, false)) {
                case Admission::admitted:
                case Admission::alreadyMember:
                    accountType = "corp_member";
                    companyId = domain;
                    break;
                case Admission::revoked:
                    break; // removed by the administrator: on their own until admitted again
                case Admission::noFreeSeat:
                    refuse(429, "RESOURCE_EXHAUSTED", kNoFreeSeat);
                }
            }
        }
        // The decision is the backend's; the verification screen writes the same afterwards.
        recordAccountType(call.state, call.uid, accountType, companyId);
        return {{"accountType", accountType}, {"companyId", companyId}};
    };

    table["getZdrModels"] = [](Call& call) -> Json { return {{"modelIds", call.state.zdrModelIds}}; };

    table["listCompanyMembers"] = [](Call& call) -> Json {
        // The member list names everyone's e-mail address: only the administrator sees it.
        const auto companyId = call.companyIdOfUser();
        const Document& company = call.administeredCompany(companyId);
        const auto adminUid = fs::getString(company, "admin_uid").value_or("");
        const auto emailOf = [&](const std::string& uid) {
            const auto doc = call.state.documents.find("users/" + uid);
            return doc == call.state.documents.end() ? std::string()
                                                     : fs::getString(doc->second, "email").value_or("");
        };
        auto members = Json::array();
        members.push_back({{"uid", adminUid}, {"email", emailOf(adminUid)}, {"isAdmin", true}});
        // Then everyone the backend admitted and has not revoked.
        const std::string prefix = companyPath(companyId) + "/members/";
        for (auto it = call.state.documents.lower_bound(prefix);
             it != call.state.documents.end() && it->first.rfind(prefix, 0) == 0; ++it) {
            const auto uid = it->first.substr(prefix.size());
            if (uid == adminUid || !belongsTo(call.state, companyId, company, uid)) {
                continue;
            }
            members.push_back({{"uid", uid}, {"email", emailOf(uid)}, {"isAdmin", false}});
        }
        return {{"companyId", companyId}, {"members", members}};
    };

    table["revokeMember"] = [](Call& call) -> Json {
        const auto companyId = call.text("companyId");
        const auto memberUid = call.text("memberUid");
        auto& company = call.administeredCompany(companyId);
        if (memberUid == call.uid) {
            refuse(400, "FAILED_PRECONDITION", "The administrator cannot be removed");
        }
        if (!revoke(call.state, companyId, company, memberUid)) {
            refuse(404, "NOT_FOUND", "No such member");
        }
        // Back to an account of their own, unless their document already names something else.
        const auto member = call.state.documents.find("users/" + memberUid);
        if (member != call.state.documents.end() &&
            fs::getString(member->second, "company_id").value_or("") == companyId) {
            recordAccountType(call.state, memberUid, "solvane_solo", "");
        }
        // The removed member may still hold the company's session key: the team gets a new one
        // (members fetch it again before every send) and the old one stops working.
        if (const auto vault = call.state.companyVaults.find(companyId);
            vault != call.state.companyVaults.end()) {
            call.state.revokeOpenRouterKey(vault->second);
            vault->second = call.state.issueOpenRouterKey("company:" + companyId);
        }
        return {{"status", "member_revoked"}};
    };

    // The administrator takes a removed member back (a seat is counted again).
    table["admitMember"] = [](Call& call) -> Json {
        const auto companyId = call.text("companyId");
        const auto memberUid = call.text("memberUid");
        auto& company = call.administeredCompany(companyId);
        if (memberStatus(call.state, companyId, memberUid) != MemberStatus::revoked) {
            refuse(404, "NOT_FOUND", "No removed member with that id");
        }
        if (!subscriptionRuns(company)) {
            refuse(400, "FAILED_PRECONDITION", "The company has no active subscription");
        }
        if (admit(call.state, companyId, company, memberUid, true) == Admission::noFreeSeat) {
            refuse(429, "RESOURCE_EXHAUSTED", kNoFreeSeat);
        }
        recordAccountType(call.state, memberUid, "corp_member", companyId);
        return {{"status", "member_admitted"}};
    };

    table["setCompanyProvisioningKey"] = [](Call& call) -> Json {
        const auto key = call.text("key");
        const auto companyId = call.companyIdOfUser();
        call.administeredCompany(companyId);
        if (key.rfind("sk-or-", 0) != 0 || key.size() < 20) {
            refuse(400, "INVALID_ARGUMENT", "That key was not accepted");
        }
        call.state.provisioningKeyDigests[companyId] = BackendState::keyDigest(key);
        auto& vault = call.state.companyVaults[companyId];
        call.state.revokeOpenRouterKey(vault);
        vault = call.state.issueOpenRouterKey("company:" + companyId);
        return {{"ok", true}};
    };

    table["clearCompanyProvisioningKey"] = [](Call& call) -> Json {
        const auto companyId = call.companyIdOfUser();
        call.administeredCompany(companyId);
        call.state.provisioningKeyDigests.erase(companyId);
        if (const auto vault = call.state.companyVaults.find(companyId);
            vault != call.state.companyVaults.end()) {
            call.state.revokeOpenRouterKey(vault->second);
            call.state.companyVaults.erase(vault);
        }
        return {{"ok", true}};
    };

    table["createCreditCheckoutSession"] = [](Call& call) -> Json {
        const auto amount = call.number("creditAmount");
        if (!(amount > 0) || amount > 10000) {
            refuse(400, "INVALID_ARGUMENT", "The amount must be above 0 and at most 10000");
        }
        Payment payment;
        payment.kind = "credit";
        payment.creditAmount = amount;
        return {{"checkoutUrl", checkoutFor(call, payment)}};
    };

    table["claimStarterCredit"] = [](Call& call) -> Json {
        const auto& account = call.account();
        // For an address its holder has shown to be theirs, and once per person ever: deleting
        // the account and signing up again with the same mailbox, however its address is
        // spelled (case, dots and "+" tags where the provider ignores them, another domain of
        // the same provider, a trailing dot), gives nothing.
        if (!account.emailVerified) {
            return {{"granted", false}, {"amount", 0}, {"reason", "email_not_verified"}};
        }
        const auto address = call.state.addressDigest(account.email);
        if (!address) {
            return {{"granted", false}, {"amount", 0}, {"reason", "invalid_email"}};
        }
        const auto* existing = call.findUserDocument();
        if ((existing && fs::getBool(*existing, "starter_credit_granted").value_or(false)) ||
            call.state.starterCreditAddresses.contains(*address)) {
            return {{"granted", false}, {"amount", 0}, {"reason", "already_claimed"}};
        }
        call.state.starterCreditAddresses.insert(*address);
        const auto balance = call.userNumber("balance");
        auto& doc = call.userDocumentForWrite();
        fs::set(doc, "balance", fs::number(balance + kStarterCredit));
        fs::set(doc, "starter_credit_granted", fs::boolean(true));
        fs::set(doc, "starter_credit_amount", fs::number(kStarterCredit));
        return {{"granted", true}, {"amount", kStarterCredit}, {"reason", "granted"}};
    };

    table["createCorporateCheckout"] = [](Call& call) -> Json {
        const auto companyId = call.text("companyId");
        const auto plan = call.text("plan");
        const auto isAnnual = call.flag("isAnnual");
        const auto& company = call.administeredCompany(companyId);
        // Only the company that holds its domain is paid for, and never one of a public mail
        // provider's domain: every user of that provider would join it.
        if (isPublicMailDomain(fs::getString(company, "domain").value_or(""))) {
            refuse(400, "FAILED_PRECONDITION", "A company cannot be registered for a public mail domain");
        }
        if (!holdsItsDomain(call.state, companyId, company)) {
            refuse(400, "FAILED_PRECONDITION", "This company does not hold its domain");
        }
        if (maxSeatsOf(plan) == 0) {
            refuse(400, "INVALID_ARGUMENT", "Unknown plan");
        }
        Payment payment;
        payment.kind = "corporate";
        payment.companyId = companyId;
        payment.plan = plan;
        payment.isAnnual = isAnnual;
        return {{"checkoutUrl", checkoutFor(call, payment)}};
    };

    table["changeCorporatePlan"] = [](Call& call) -> Json {
        const auto companyId = call.text("companyId");
        const auto plan = call.text("newPlan");
        call.flag("isAnnual");
        auto& company = call.administeredCompany(companyId);
        if (maxSeatsOf(plan) == 0) {
            refuse(400, "INVALID_ARGUMENT", "Unknown plan");
        }
        if (fs::getString(company, "subscription_status").value_or("") != "active") {
            refuse(400, "FAILED_PRECONDITION", "The company has no active subscription");
        }
        fs::set(company, "pending_plan_change", fs::string(plan));
        // A new plan starts with the next cycle.
        fs::set(company, "pending_plan_effective_at", cycleEndOf(call.state, company));
        return {{"status", "plan_change_scheduled"}};
    };

    table["cancelCorporateSubscription"] = [](Call& call) -> Json {
        const auto companyId = call.text("companyId");
        auto& company = call.administeredCompany(companyId);
        // Asking again changes nothing: the cancellation stands with its date.
        if (!subscriptionRuns(company)) {
            refuse(400, "FAILED_PRECONDITION", "The company has no active subscription");
        }
        fs::set(company, "cancel_effective_at", cycleEndOf(call.state, company));
        fs::set(company, "subscription_status", fs::string("canceling"));
        return {{"status", "cancellation_scheduled"}};
    };

    table["deleteMyAccount"] = [](Call& call) -> Json {
        const auto forfeit = call.flag("forfeitAccepted");
        const auto balance = call.userNumber("balance");
        if (balance > 0 && !forfeit) {
            refuse(400, "FAILED_PRECONDITION",
                   "You still have credit. Confirm that it is forfeited to delete the account.");
        }
        // Its key, an admitted member's seat and the records go with the account.
        forgetAccount(call.state, call.uid);
        return {{"ok", true}};
    };

    table["refreshMyBalance"] = [](Call& call) -> Json {
        // Balances are kept current by every payment here, so a refresh only fills in missing
        // figures of an existing document.
        const auto* existing = call.findUserDocument();
        if (existing &&
            (!fs::getNumber(*existing, "balance") || !fs::getNumber(*existing, "monthly_spend"))) {
            auto& doc = call.userDocumentForWrite();
            fs::set(doc, "balance", fs::number(call.userNumber("balance")));
            fs::set(doc, "monthly_spend", fs::number(call.userNumber("monthly_spend")));
        }
        return nullptr;
    };

    return table;
}

std::string checkoutPage(const std::string& title, const std::string& text) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body><h1>" + title + "</h1><p>" + text + "</p></body></html>";
}

} // namespace

void registerFunctionsRoutes(Server& server, BackendState& state) {
    {
        std::lock_guard lock(state.mutex);
        if (state.zdrModelIds.empty()) {
            state.zdrModelIds = {"anthropic/claude-3.5-sonnet", "openai/gpt-4o",
                                 "google/gemini-2.0-flash-001", "meta-llama/llama-3.3-70b-instruct",
                                 "mistralai/mistral-large-2411"};
        }
    }
    auto table = std::make_shared<std::map<std::string, Function>>(functions());

    // Settled from the head: a function of this project that exists, called with a valid ID
    // token. Only then is the body read, and it is a call's few fields at most.
    const auto refusal = [&state, table](const Request& request) -> std::optional<Response> {
        const std::string& name = request.params.at("name");
        if (request.params.at("project") != state.projectId || !table->contains(name)) {
            return errorResponse({404, "NOT_FOUND", "Function " + name + " does not exist"});
        }
        if (!state.uidForIdToken(request.bearerToken())) {
            return errorResponse({401, "UNAUTHENTICATED", "The request has no valid ID token"});
        }
        return std::nullopt;
    };
    RouteOptions options;
    options.maxBodyBytes = kMaxCallBytes;
    options.admit = [&state, refusal](const Request& head) {
        std::lock_guard lock(state.mutex);
        return refusal(head);
    };
    server.route(
        "POST", "/{project}/us-central1/{name}",
        [&state, table, refusal](const Request& request) {
            Json body = json_limits::parse<Json>(request.body);
            if (body.is_discarded() || !body.is_object() || !body.contains("data")) {
                return errorResponse({400, "INVALID_ARGUMENT", "Bad Request"});
            }
            std::lock_guard lock(state.mutex);
            // Again as it is answered: the token may have been revoked meanwhile.
            if (auto refused = refusal(request)) {
                return *refused;
            }
            releaseLapsedCompanies(state);
            Call call{state, *state.uidForIdToken(request.bearerToken()), std::move(body["data"])};
            try {
                return Response::json(200, {{"result", table->at(request.params.at("name"))(call)}});
            } catch (const CallError& error) {
                return errorResponse(error);
            }
        },
        options);

    // The company's management key as the backend's operator sets it for local runs (the
    // administrator's own call is setCompanyProvisioningKey): POST {"companyId": ...}. Its members
    // then receive the company's session key.
    RouteOptions control;
    control.maxBodyBytes = kMaxCallBytes;
    server.route(
        "POST", "/emulator/control/companyKey",
        [&state](const Request& request) {
            const Json body = json_limits::parse<Json>(request.body);
            if (body.is_discarded() || !body.is_object() || !body.contains("companyId") ||
                !body["companyId"].is_string() || body["companyId"].get<std::string>().empty()) {
                return Response::json(400, {{"error", "expected {\"companyId\": ...}"}});
            }
            const std::string companyId = body["companyId"].get<std::string>();
            std::lock_guard lock(state.mutex);
            state.provisioningKeyDigests[companyId] =
                BackendState::keyDigest("sk-or-operator-" + BackendState::randomToken(48));
            auto& vault = state.companyVaults[companyId];
            state.revokeOpenRouterKey(vault);
            vault = state.issueOpenRouterKey("company:" + companyId);
            return Response::json(200, {{"ok", true}});
        },
        control);

    // Opening a checkout link completes its payment once, as a paid checkout would.
    server.route(
        "GET", "/checkout/{id}",
        [&state](const Request& request) {
            std::lock_guard lock(state.mutex);
            releaseLapsedCompanies(state); // a lapsed company's checkouts are gone with it
            const auto it = state.payments.find(request.params.at("id"));
            if (it == state.payments.end()) {
                return Response::text(404, checkoutPage("Not found", "This checkout does not exist."),
                                      "text/html; charset=utf-8");
            }
            auto& payment = it->second;
            if (payment.completed) {
                return Response::text(200,
                                      checkoutPage("Already paid", "This checkout was completed before."),
                                      "text/html; charset=utf-8");
            }
            if (payment.kind == "credit") {
                auto& doc = state.documents["users/" + payment.uid];
                fs::set(doc, "balance",
                        fs::number(fs::getNumber(doc, "balance").value_or(0) + payment.creditAmount));
                doc.updateTime = state.nowRfc3339();
            } else {
                auto& company = state.documents["companies/" + payment.companyId];
                fs::set(company, "plan", fs::string(payment.plan));
                fs::set(company, "max_seats", fs::integer(maxSeatsOf(payment.plan)));
                fs::set(company, "subscription_status", fs::string("active"));
                fs::set(company, "cancel_effective_at", fs::timestamp(cycleEnd(state, payment.isAnnual)));
                company.updateTime = state.nowRfc3339();
            }
            payment.completed = true;
            return Response::text(200, checkoutPage("Payment complete", "You can return to SOLVANE now."),
                                  "text/html; charset=utf-8");
        },
        RouteOptions::bodiless());
}

} // namespace solvane::local_backend
