/*
 * Thin wrappers over backend_functions for credit, corporate plans and the company management key,
 * plus pure helpers for the payment page's arithmetic and input checks. Each call catches
 * everything and logs one line. Checkout calls return none on failure, status calls return a
 * StatusCallResult through statusCall, and key calls return an empty text on success or a message
 * otherwise. After a management-key change, the app state's apiKey is cleared, and refilled from
 * the backend only after a successful save.
 */
#include "custom_code/actions/billing_actions.h"

#include "app_state.h"
#include "auth/notice_sink.h"
#include "backend/custom_cloud_functions/backend_functions.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/text_util.h"

#include <QLocale>
#include <QUrl>

#include <cmath>
#include <exception>

namespace solvane {

namespace bf = backend_functions;

namespace {

// "5" for whole amounts, "2.50" otherwise.
QString starterAmountText(double amount) {
    // 5.0 gives "5" and 2.5 gives "2.50". The 1e15 bound keeps the qint64 cast in range, and
    // infinity or NaN fail one of the two tests, so they take the fixed-point branch.
    if (amount == std::trunc(amount) && std::fabs(amount) < 1e15) {
        return QString::number(static_cast<qint64>(amount));
    }
    return QString::number(amount, 'f', 2);
}

// The message of a Cloud Functions error, trimmed; otherwise `fallback` (after a log line for
// anything that is not such an error).
QString messageFor(const std::exception_ptr& error, const QString& logPrefix, const QString& fallback) {
    try {
        // The exception is thrown again so that backend errors, which carry a code and a message,
        // can be told apart from every other failure.
        std::rethrow_exception(error);
    } catch (const FirebaseFunctionsException& e) {
        // A backend message may echo what it was sent (a key): secrets never reach the log.
        logLine(redactSecrets(logPrefix + e.code() + QStringLiteral(": ") + e.message()));
        const QString message = trimWs(e.message());
        return message.isEmpty() ? fallback : message;
    } catch (...) {
        logLine(redactSecrets(logPrefix + currentExceptionText()));
        return fallback;
    }
}

// The call task is created by the caller and only awaited here. On success, status may still be
// none; on failure, status stays none and error holds readable text.
QCoro::Task<StatusCallResult> statusCall(QString name, QCoro::Task<std::optional<QString>> call) {
    StatusCallResult result;
    std::exception_ptr error;
    try {
        result.status = co_await std::move(call);
        result.succeeded = true;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        result.error = messageFor(error, QStringLiteral("Error calling ") + name + QStringLiteral(": "),
                                  QStringLiteral("The request did not go through. Please try again."));
    }
    co_return result;
}

} // namespace

QCoro::Task<StarterCreditClaim> callClaimStarterCredit() {
    StarterCreditClaim claim;
    try {
        const bf::ClaimStarterCreditResult result = co_await bf::claimStarterCredit();
        claim.granted = result.granted;
        // A granted claim without an amount is labelled as 0, for example "US$0 starter credit
        // applied".
        claim.amount = result.amount.value_or(0);
        claim.reason = result.reason.value_or(QString());
        if (claim.granted) {
            claim.label = QStringLiteral("US$") + starterAmountText(claim.amount) +
                          QStringLiteral(" starter credit applied");
        }
    } catch (...) {
        logLine(QStringLiteral("Error calling claimStarterCredit: ") + currentExceptionText());
        // The result is reset so that fields set before the failure, such as granted, do not
        // survive into a failed claim.
        claim = StarterCreditClaim{};
        claim.reason = QStringLiteral("call_failed");
    }
    co_return claim;
}

QCoro::Task<std::optional<QString>> callCreateCreditCheckoutSession(double creditAmount) {
    std::optional<QString> url;
    try {
        url = co_await bf::createCreditCheckoutSession(creditAmount);
    } catch (...) {
        logLine(QStringLiteral("Error calling createCreditCheckoutSession: ") + currentExceptionText());
        url.reset();
    }
    co_return url;
}

QCoro::Task<bool> callRefreshMyBalance() {
    bool done = false;
    try {
        co_await bf::refreshMyBalance();
        done = true;
    } catch (...) {
        logLine(QStringLiteral("Error calling refreshMyBalance: ") + currentExceptionText());
    }
    co_return done;
}

double creditCheckoutTotal(double amount) {
    // For 20 this gives (23.1 + 0.27) / 0.959 ≈ 24.37.
    return (amount * 1.155 + 0.27) / 0.959;
}

double creditServiceFee(double amount) {
    // For 20 the fee is about 24.37 − 20 = 4.37.
    return creditCheckoutTotal(amount) - amount;
}

TypedCreditAmount readTypedCreditAmount(const QString& text) {
    const QString trimmed = trimWs(text);
    if (trimmed.isEmpty()) {
        return {};
    }
    bool ok = false;
    // The C locale makes the dot the decimal mark whatever the user's locale; the allowed range is
    // not checked here.
    const double amount = QLocale::c().toDouble(trimmed, &ok);
    // Text that parses but is not finite counts as invalid, the same as text that does not parse.
    if (!ok || !std::isfinite(amount)) {
        return {TypedCreditAmount::Kind::invalid, 0};
    }
    return {TypedCreditAmount::Kind::amount, amount};
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<std::optional<QString>> callCreateCorporateCheckout(QString companyId, QString plan,
                                                                bool isAnnual) {
    std::optional<QString> url;
    try {
        url = co_await bf::createCorporateCheckout(companyId, plan, isAnnual);
    } catch (...) {
        logLine(QStringLiteral("Error calling createCorporateCheckout: ") + currentExceptionText());
        url.reset();
    }
    co_return url;
}

QCoro::Task<StatusCallResult> callChangeCorporatePlan(QString companyId, QString newPlan, bool isAnnual) {
    co_return co_await statusCall(QStringLiteral("changeCorporatePlan"),
                                  bf::changeCorporatePlan(companyId, newPlan, isAnnual));
}

QCoro::Task<StatusCallResult> callCancelCorporateSubscription(QString companyId) {
    co_return co_await statusCall(QStringLiteral("cancelCorporateSubscription"),
                                  bf::cancelCorporateSubscription(companyId));
}

QCoro::Task<StatusCallResult> callRevokeMember(QString companyId, QString memberUid) {
    co_return co_await statusCall(QStringLiteral("revokeMember"), bf::revokeMember(companyId, memberUid));
}

QCoro::Task<QString> callSetCompanyProvisioningKey(QString key) {
    const QString failed = QStringLiteral("Could not save the key. Please try again.");
    const QString trimmed = trimWs(key);
    // A key of only white space gets a prompt back and never reaches the backend.
    if (trimmed.isEmpty()) {
        co_return QStringLiteral("Enter a Management key first.");
    }
    bool ok = false;
    std::exception_ptr error;
    try {
        ok = co_await bf::setCompanyProvisioningKey(trimmed);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_return messageFor(error, QStringLiteral("callSetCompanyProvisioningKey failed: "), failed);
    }
    // A call that completed but answered false is reported with the same fixed failure text as an
    // error without a message.
    if (!ok) {
        co_return failed;
    }
    // The old session key came from the old management key; until the new one arrives there is none.
    FFAppState::instance().apiKey.clear();
    try {
        const bf::GetDecryptedSessionKeyResult session = co_await bf::getDecryptedSessionKey();
        if (session.apiKey) {
            const QString sessionKey = *session.apiKey;
            FFAppState::instance().update([&sessionKey] { FFAppState::instance().apiKey = sessionKey; });
        }
    } catch (...) {
        // A failed refill is logged only; the save has already succeeded, so the empty text is
        // still returned.
        logLine(QStringLiteral("callSetCompanyProvisioningKey: key refill skipped: ") +
                currentExceptionText());
    }
    co_return QString();
}

QCoro::Task<QString> callClearCompanyProvisioningKey() {
    const QString failed = QStringLiteral("Could not revoke the key. Please try again.");
    bool ok = false;
    std::exception_ptr error;
    try {
        ok = co_await bf::clearCompanyProvisioningKey();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        co_return messageFor(error, QStringLiteral("callClearCompanyProvisioningKey failed: "), failed);
    }
    if (!ok) {
        co_return failed;
    }
    // Unlike the save path, a revoke fetches no new session key, so apiKey stays empty afterwards.
    FFAppState::instance().apiKey.clear();
    co_return QString();
}

} // namespace solvane
