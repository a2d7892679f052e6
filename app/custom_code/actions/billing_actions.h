#pragma once
// The backend calls of the payment page, the corporate onboarding, the plan-change dialog and
// the company sections of the settings page. Each catches every failure, writes one log line
// naming the call, and hands its caller a value that tells success from failure: a screen
// never reports a refused or unreachable call as done.

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace solvane {

// ---- Credit --------------------------------------------------------------------------------

struct StarterCreditClaim {
    bool granted = false;
    double amount = 0;
    QString reason; // "call_failed" when the call did not complete
    QString label;  // "US$5 starter credit applied" when granted, else empty
};
QCoro::Task<StarterCreditClaim> callClaimStarterCredit();

// The checkout address, or none when the call failed or gave none.
QCoro::Task<std::optional<QString>> callCreateCreditCheckoutSession(double creditAmount);

// Asks the backend to bring the user document's balance up to date; false when it failed.
QCoro::Task<bool> callRefreshMyBalance();

// The smallest and largest credit purchase the page sends.
inline constexpr double kMinimumCreditAmount = 20.0;
inline constexpr double kMaximumCreditAmount = 10000.0;

// The total charged for a credit amount (fees included) and the fee alone.
double creditCheckoutTotal(double amount);
double creditServiceFee(double amount);

// What the custom amount field holds: nothing typed, a text that is no finite number, or an
// amount (which may still be outside the allowed range).
struct TypedCreditAmount {
    enum class Kind { empty, invalid, amount } kind = Kind::empty;
    double amount = 0;
};
TypedCreditAmount readTypedCreditAmount(const QString& text);

// A checkout address the browser may be given: an absolute http or https address.
bool isWebAddress(const QString& address);

// ---- Corporate plans ----------------------------------------------------------------------

QCoro::Task<std::optional<QString>> callCreateCorporateCheckout(QString companyId, QString plan,
                                                                bool isAnnual);

// What a call that answers with a status gave: `succeeded` is false when the call failed
// (`error` then holds the reason a person can read); `status` is the backend's text, if any.
struct StatusCallResult {
    bool succeeded = false;
    std::optional<QString> status;
    QString error;
};
QCoro::Task<StatusCallResult> callChangeCorporatePlan(QString companyId, QString newPlan, bool isAnnual);
QCoro::Task<StatusCallResult> callCancelCorporateSubscription(QString companyId);
QCoro::Task<StatusCallResult> callRevokeMember(QString companyId, QString memberUid);

// Hands the backend the company's management key (trimmed). The empty text on success, else a
// message for the user. After a save the session key is fetched again into the app state.
QCoro::Task<QString> callSetCompanyProvisioningKey(QString key);
// Withdraws the management key. The empty text on success, else a message for the user.
QCoro::Task<QString> callClearCompanyProvisioningKey();

} // namespace solvane
