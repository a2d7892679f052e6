#include "company_membership.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "public_mail_domains.h"

namespace solvane::local_backend {

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string emailDomainOf(const std::string& email) {
    const auto at = email.rfind('@');
    return at == std::string::npos ? std::string() : lowerAscii(email.substr(at + 1));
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

bool holdsItsDomain(const BackendState&, const std::string& companyId, const Document& company) {
    const auto domain = lowerAscii(fs::getString(company, "domain").value_or(""));
    return !domain.empty() && domain == companyId && !isPublicMailDomain(domain);
}

const Document* companyOfDomain(const BackendState& state, const std::string& domain) {
    const auto wanted = lowerAscii(domain);
    if (wanted.empty() || wanted.find('/') != std::string::npos) {
        return nullptr;
    }
    const auto it = state.documents.find(companyPath(wanted));
    if (it == state.documents.end() || !holdsItsDomain(state, wanted, it->second)) {
        return nullptr;
    }
    return &it->second;
}

Document* companyOfDomain(BackendState& state, const std::string& domain) {
    return const_cast<Document*>(companyOfDomain(std::as_const(state), domain));
}

bool legitimate(const BackendState& state, const std::string& companyId, const Document& company) {
    if (!holdsItsDomain(state, companyId, company)) {
        return false;
    }
    // A company whose administrator has no account here was written by the backend's operator.
    const auto admin = state.accounts.find(fs::getString(company, "admin_uid").value_or(""));
    return admin == state.accounts.end() ||
           (admin->second.emailVerified && emailDomainOf(admin->second.email) == companyId);
}

bool subscriptionRuns(const Document& company) {
    const auto status = fs::getString(company, "subscription_status").value_or("");
    return status == "active" || status == "canceling";
}

MemberStatus memberStatus(const BackendState& state, const std::string& companyId, const std::string& uid) {
    const auto it = state.documents.find(memberRecordPath(companyId, uid));
    if (it == state.documents.end()) {
        return MemberStatus::none;
    }
    return fs::getString(it->second, "status").value_or("") == "active" ? MemberStatus::active
                                                                        : MemberStatus::revoked;
}

bool belongsTo(const BackendState& state, const std::string& companyId, const Document& company,
               const std::string& uid) {
    if (fs::getString(company, "admin_uid").value_or("") == uid) {
        return true;
    }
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
    return static_cast<std::int64_t>(fs::getNumber(company, "active_seats_count").value_or(1));
}

} // namespace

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
    state.documents.erase(memberRecordPath(companyId, uid));
}

void recordAccountType(BackendState& state, const std::string& uid, const std::string& accountType,
                       const std::string& companyId) {
    Document& user = state.documents["users/" + uid];
    fs::set(user, "account_type", fs::string(accountType));
    fs::set(user, "company_id", fs::string(companyId));
    touch(state, user);
}

} // namespace solvane::local_backend
