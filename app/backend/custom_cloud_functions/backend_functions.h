#pragma once
// One typed call per backend function. Each sends the data the function takes and reads back
// the members the screens rely on; a member that is missing or of another type is none (never
// the text "null"). Every call throws FirebaseFunctionsException when the backend refuses or
// cannot be reached; what a screen does then is the screen's rule.

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "solvane_windows/windows_firebase_functions.h"

namespace solvane::backend_functions {

// Calls a function by name through the installed Cloud Functions client (region us-central1).
QCoro::Task<Json> callFunction(const QString& name, Json data);

// Member readers shared by the typed calls (and the screens' own actions).
std::optional<QString> textMember(const Json& data, const char* key);  // only a text
std::optional<bool> boolMember(const Json& data, const char* key);     // only a boolean
std::optional<double> numberMember(const Json& data, const char* key); // only a number
QString jsonToText(const Json& value); // a text as is, a number in decimal, null as empty

struct GetMyCompanyVaultResult {
    std::optional<QString> encryptedVault;
};
QCoro::Task<GetMyCompanyVaultResult> getMyCompanyVault();

// Returns when the backend accepted; it then sets encrypted_vault of the user document.
QCoro::Task<void> mintProvisionedKey(double creditAmount);

struct GetDecryptedSessionKeyResult {
    std::optional<QString> apiKey; // none when absent, not a text, empty or "null"
};
QCoro::Task<GetDecryptedSessionKeyResult> getDecryptedSessionKey();

struct ResolveAccountTypeResult {
    std::optional<QString> accountType;
    std::optional<QString> companyId;
};
QCoro::Task<ResolveAccountTypeResult> resolveAccountType();

// "modelIds" as texts (numbers in decimal) when it is a list; none for any other shape.
QCoro::Task<std::optional<QStringList>> getZdrModels();

struct CompanyMember {
    QString uid;
    QString email;
    bool isAdmin = false;
};
struct ListCompanyMembersResult {
    std::optional<QString> companyId;
    std::vector<CompanyMember> members; // entries that are objects; missing texts read as empty
};
QCoro::Task<ListCompanyMembersResult> listCompanyMembers();

// "status"; "member_revoked" when the member was removed.
QCoro::Task<std::optional<QString>> revokeMember(const QString& companyId, const QString& memberUid);

// true only when the result's "ok" is true.
QCoro::Task<bool> setCompanyProvisioningKey(const QString& key);
QCoro::Task<bool> clearCompanyProvisioningKey();

QCoro::Task<std::optional<QString>> createCreditCheckoutSession(double creditAmount); // "checkoutUrl"

struct ClaimStarterCreditResult {
    bool granted = false; // only a boolean true counts
    std::optional<double> amount;
    std::optional<QString> reason;
};
QCoro::Task<ClaimStarterCreditResult> claimStarterCredit();

QCoro::Task<std::optional<QString>> createCorporateCheckout(const QString& companyId, const QString& plan,
                                                            bool isAnnual); // "checkoutUrl"
QCoro::Task<std::optional<QString>> changeCorporatePlan(const QString& companyId, const QString& newPlan,
                                                        bool isAnnual);                    // "status"
QCoro::Task<std::optional<QString>> cancelCorporateSubscription(const QString& companyId); // "status"

// true only when the result's "ok" is true.
QCoro::Task<bool> deleteMyAccount(bool forfeitAccepted);

QCoro::Task<void> refreshMyBalance();

} // namespace solvane::backend_functions
