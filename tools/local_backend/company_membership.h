#pragma once
// Who belongs to a company, decided by the backend alone. A company is kept under its domain in
// canonical form (companies/<domain>, identity/identity.h: IDNA, lower case, punycode, no trailing
// dot; the Firestore rules let onboarding write it nowhere else), so a domain however spelled has
// at most one company and a public mail provider's domain none. The backend keeps one
// record per person it admitted, companies/<domain>/members/<uid>: `status` "active" (a seat is
// counted for them, once) or "revoked" (removed by the administrator; it stays so until the
// administrator admits them again). Nothing a person writes into their own user document makes
// them a member. All of it expects the state's mutex held.

#include <string>

#include "state.h"

namespace solvane::local_backend {

// The canonical domain of an address (the part after its last "@"); empty when it names none.
std::string emailDomainOf(const std::string& email);

std::string companyPath(const std::string& companyId);
std::string memberRecordPath(const std::string& companyId, const std::string& uid);

// The company that holds `domain`: the document kept under it, when it names that very domain
// and the domain is not a public mail provider's; null otherwise.
Document* companyOfDomain(BackendState& state, const std::string& domain);
const Document* companyOfDomain(const BackendState& state, const std::string& domain);
// Whether the company with this id holds its own domain (it is kept under it).
bool holdsItsDomain(const BackendState& state, const std::string& companyId, const Document& company);

// Whether a company is one people of its domain may join: it holds its domain, and its
// administrator (when they have an account here) holds a verified address of it.
bool legitimate(const BackendState& state, const std::string& companyId, const Document& company);
// Until the end of the paid cycle a cancelled subscription keeps working.
bool subscriptionRuns(const Document& company);

enum class MemberStatus { none, active, revoked };
MemberStatus memberStatus(const BackendState& state, const std::string& companyId, const std::string& uid);

// Whether `uid` belongs to the company: its administrator, or a person the backend admitted and
// has not revoked who still holds a verified address of the company's domain.
bool belongsTo(const BackendState& state, const std::string& companyId, const Document& company,
               const std::string& uid);

enum class Admission {
    admitted,      // a new seat counted
    alreadyMember, // admitted before: nothing counted again
    revoked,       // removed by the administrator: not admitted again by asking
    noFreeSeat,    // every seat of the plan is taken
};
// Admits `uid` to the company (its seat counted once). A revoked person is admitted again only
// when `readmit` (the administrator's own decision).
Admission admit(BackendState& state, const std::string& companyId, Document& company, const std::string& uid,
                bool readmit);
// Revokes an admitted member: the record says "revoked" and the seat is freed. False when `uid`
// is no admitted member.
bool revoke(BackendState& state, const std::string& companyId, Document& company, const std::string& uid);

// Forgets the person's record in the company (their account goes): an admitted member's seat is
// freed.
void releaseSeat(BackendState& state, const std::string& companyId, Document& company,
                 const std::string& uid);

// What goes with an account, whichever way it is deleted (deleteMyAccount, or the Auth route
// accounts:delete that any signed-in client may call): its OpenRouter key, its seat and record
// in the company of its domain, its user document, the account and its tokens. As a deployment's
// trigger on the deletion of an Auth user does. False when there is no such account.
bool forgetAccount(BackendState& state, const std::string& uid);

// An unpaid company holds its domain for state.unpaidCompanyHold after its last write; then the
// backend lets it go (as a deployment's scheduled function would), so that whoever first opens a
// company and never pays does not keep the domain from its rightful administrator for ever. Its
// administrator's document turns solo again, its checkouts stop, its key is withdrawn.
void releaseLapsedCompanies(BackendState& state);

// Writes the backend's decision into the user's own document: account type and company.
void recordAccountType(BackendState& state, const std::string& uid, const std::string& accountType,
                       const std::string& companyId);

// Stamps a document as written now.
void touch(const BackendState& state, Document& doc);

} // namespace solvane::local_backend
