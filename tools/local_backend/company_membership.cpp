/*
 * Decides which company an account belongs to, and keeps the seat count and related documents in
 * step. A company is the document companies/<domain>, and it counts only when its "domain" field
 * normalizes to that id and is not a public mail domain. Each member has a record
 * companies/<id>/members/<uid>, whose "status" is either "active" or not. admit, revoke and
 * releaseSeat change a record and the company's active_seats_count together, while forgetAccount
 * and releaseLapsedCompanies remove an account or a lapsed company along with what hangs off it.
 * Nothing here takes state.mutex; deleteAccount calls in while holding it.
 */
#include "company_membership.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "identity/identity.h"
#include "public_mail_domains.h"

namespace solvane::local_backend {

std::string emailDomainOf(const std::string& email) {
    return identity::emailDomain(email).name;
}

std::string companyPath(const std::string& companyId) {
    return "companies/" + companyId;
}

std::string memberRecordPath(const std::string& companyId, const std::string& uid) {
    return "companies/" + companyId + "/members/" + uid;
}

void touch(const BackendState& state, Document& doc) {
    const auto now = state.nowRfc3339();
    if (doc.createTime.empty()) {
        doc.createTime = now;
    }
    doc.updateTime = now;
}

// The id must equal the normalized domain exactly: a document at companies/a.com whose domain
// field normalizes to b.com is not treated as a company.
bool holdsItsDomain(const BackendState&, const std::string& companyId, const Document& company) {
    const auto domain = identity::normalizeDomain(fs::getString(company, "domain").value_or(""));
    return domain.valid() && domain.name == companyId && !isPublicMailDomain(domain.name);
}

// Returns nullptr for a domain that does not normalize, for a missing document, or for one that
// fails holdsItsDomain.
const Document* companyOfDomain(const BackendState& state, const std::string& domain) {
    const auto wanted = identity::normalizeDomain(domain).name;
    if (wanted.empty()) {
        return nullptr;
    }
    const auto it = state.documents.find(companyPath(wanted));
    if (it == state.documents.end() || !holdsItsDomain(state, wanted, it->second)) {
        return nullptr;
    }
    return &it->second;
}

// This non-const overload reuses the const lookup; the cast only removes a const that the caller's
// state does not have.
Document* companyOfDomain(BackendState& state, const std::string& domain) {
    return const_cast<Document*>(companyOfDomain(std::as_const(state), domain));
}

bool legitimate(const BackendState& state, const std::string& companyId, const Document& company) {
    if (!holdsItsDomain(state, companyId, company)) {
        return false;
    }
    // A company whose administrator has no account here was written by the backend's operator.
    const auto admin = state.accounts.find(fs::getString(company, "admin_uid").value_or(""));
    // If the administrator has an account here, that account must have a verified address in the
    // company's own domain.
    return admin == state.accounts.end() ||
           (admin->second.emailVerified && emailDomainOf(admin->second.email) == companyId);
}

bool subscriptionRuns(const Document& company) {
    const auto status = fs::getString(company, "subscription_status").value_or("");
    // "canceling" still counts as running; any other status, or none, does not.
    return status == "active" || status == "canceling";
}

MemberStatus memberStatus(const BackendState& state, const std::string& companyId, const std::string& uid) {
    const auto it = state.documents.find(memberRecordPath(companyId, uid));
    if (it == state.documents.end()) {
        return MemberStatus::none;
    }
    // As long as the record exists, any status other than "active", including a missing one,
    // counts as revoked.
    return fs::getString(it->second, "status").value_or("") == "active" ? MemberStatus::active
                                                                        : MemberStatus::revoked;
}

bool belongsTo(const BackendState& state, const std::string& companyId, const Document& company,
               const std::string& uid) {
    // The administrator belongs without any further check, even when the company is not
    // legitimate.
    if (fs::getString(company, "admin_uid").value_or("") == uid) {
        return true;
    }
    // Anyone else needs an active record, a legitimate company and their own verified address in
    // the company's domain; if any one is missing, they are refused.
    if (memberStatus(state, companyId, uid) != MemberStatus::active ||
        !legitimate(state, companyId, company)) {
        return false;
    }
    const auto account = state.accounts.find(uid);
    return account != state.accounts.end() && account->second.emailVerified &&
           emailDomainOf(account->second.email) == companyId;
}

namespace {

std::int64_t seatsTaken(const Document& company) {
    // A missing count reads as 1, which is also the floor that revoke and releaseSeat keep.
    return static_cast<std::int64_t>(fs::getNumber(company, "active_seats_count").value_or(1));
}

} // namespace

// An active member is left as is, and a revoked one comes back only with readmit. A missing
// max_seats reads as 0, so no seat is free. Example: active_seats_count 3 and max_seats 3 give
// noFreeSeat; with max_seats 4 the record is written and the count becomes 4.
Admission admit(BackendState& state, const std::string& companyId, Document& company, const std::string& uid,
                bool readmit) {
    const MemberStatus status = memberStatus(state, companyId, uid);
    if (status == MemberStatus::active) {
        return Admission::alreadyMember;
    }
    if (status == MemberStatus::revoked && !readmit) {
        return Admission::revoked;
    }
    const auto maxSeats = static_cast<std::int64_t>(fs::getNumber(company, "max_seats").value_or(0));
    if (seatsTaken(company) >= maxSeats) {
        return Admission::noFreeSeat;
    }
    // operator[] creates the record when it is absent; for a readmission, the fields below are set
    // on the existing revoked record.
    Document& record = state.documents[memberRecordPath(companyId, uid)];
    const auto account = state.accounts.find(uid);
    fs::set(record, "uid", fs::string(uid));
    fs::set(record, "email", fs::string(account == state.accounts.end() ? "" : account->second.email));
    fs::set(record, "status", fs::string("active"));
    fs::set(record, "admitted_at", fs::timestamp(state.nowRfc3339()));
    touch(state, record);
    fs::set(company, "active_seats_count", fs::integer(seatsTaken(company) + 1));
    touch(state, company);
    return Admission::admitted;
}

bool revoke(BackendState& state, const std::string& companyId, Document& company, const std::string& uid) {
    if (memberStatus(state, companyId, uid) != MemberStatus::active) {
        return false;
    }
    Document& record = state.documents[memberRecordPath(companyId, uid)];
    fs::set(record, "status", fs::string("revoked"));
    fs::set(record, "revoked_at", fs::timestamp(state.nowRfc3339()));
    touch(state, record);
    // The count never drops below 1: a count of 1 stays 1, and 3 becomes 2.
    fs::set(company, "active_seats_count", fs::integer(std::max<std::int64_t>(1, seatsTaken(company) - 1)));
    touch(state, company);
    return true;
}

void releaseSeat(BackendState& state, const std::string& companyId, Document& company,
                 const std::string& uid) {
    if (memberStatus(state, companyId, uid) == MemberStatus::active) {
        fs::set(company, "active_seats_count",
                fs::integer(std::max<std::int64_t>(1, seatsTaken(company) - 1)));
        touch(state, company);
    }
    // The record is removed whatever its status, while the count only moves for an active one.
    state.documents.erase(memberRecordPath(companyId, uid));
}

// Returns false for an unknown uid. Otherwise it revokes the key held in the user's
// encrypted_vault, frees the seat in the company of the address's domain, drops users/<uid>, and
// returns whatever state.deleteAccount returns.
bool forgetAccount(BackendState& state, const std::string& uid) {
    const auto account = state.accounts.find(uid);
    if (account == state.accounts.end()) {
        return false;
    }
    const auto user = state.documents.find("users/" + uid);
    if (user != state.documents.end()) {
        state.revokeOpenRouterKey(fs::getString(user->second, "encrypted_vault").value_or(""));
    }
    const auto domain = emailDomainOf(account->second.email);
    if (Document* company = companyOfDomain(state, domain)) {
        releaseSeat(state, domain, *company, uid);
    }
    state.documents.erase("users/" + uid);
    return state.deleteAccount(uid);
}

// Finds companies still in pending_payment whose last write is at least unpaidCompanyHold old.
// Each one is then removed along with its open payments, vault key, key digests and every document
// beneath it. Ids are collected first because the removal erases entries from the same map being
// walked. Example: with a one-hour hold, updateTime 10:00 and now 11:00, the company has lapsed.
void releaseLapsedCompanies(BackendState& state) {
    const auto now = state.now();
    const std::string prefix = "companies/";
    std::vector<std::string> lapsed;
    for (auto it = state.documents.lower_bound(prefix);
         it != state.documents.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string id = it->first.substr(prefix.size());
        // Skips member records and any other path under a company, since those contain a further
        // '/'.
        if (id.find('/') != std::string::npos ||
            fs::getString(it->second, "subscription_status").value_or("") != "pending_payment") {
            continue;
        }
        // An updateTime that does not parse leaves the company in place.
        const auto written = BackendState::fromRfc3339(it->second.updateTime);
        if (written && *written + state.unpaidCompanyHold <= now) {
            lapsed.push_back(id);
        }
    }
    for (const std::string& id : lapsed) {
        // The document is copied rather than referenced, because it is erased further down.
        const Document company = state.documents[companyPath(id)];
        const auto admin = fs::getString(company, "admin_uid").value_or("");
        const auto user = state.documents.find("users/" + admin);
        // The admin falls back to a solo account only if their user document still points at this
        // company.
        if (user != state.documents.end() && fs::getString(user->second, "company_id").value_or("") == id) {
            recordAccountType(state, admin, "solvane_solo", "");
        }
        // Only unfinished payments for this company are dropped; completed ones remain.
        std::erase_if(state.payments, [&](const auto& entry) {
            return !entry.second.completed && entry.second.companyId == id;
        });
        if (const auto vault = state.companyVaults.find(id); vault != state.companyVaults.end()) {
            state.revokeOpenRouterKey(vault->second);
            state.companyVaults.erase(vault);
        }
        state.provisioningKeyDigests.erase(id);
        // With the company, whatever the backend kept under it.
        const std::string below = companyPath(id) + "/";
        for (auto it = state.documents.lower_bound(below);
             it != state.documents.end() && it->first.compare(0, below.size(), below) == 0;) {
            it = state.documents.erase(it);
        }
        state.documents.erase(companyPath(id));
    }
}

// Creates users/<uid> when it is absent. An empty companyId is stored as an empty string, which is
// how releaseLapsedCompanies records a solo account.
void recordAccountType(BackendState& state, const std::string& uid, const std::string& accountType,
                       const std::string& companyId) {
    Document& user = state.documents["users/" + uid];
    fs::set(user, "account_type", fs::string(accountType));
    fs::set(user, "company_id", fs::string(companyId));
    touch(state, user);
}

} // namespace solvane::local_backend
