/*
 * Account-level backend calls for the settings page. The two remote calls catch every exception,
 * keep it as an exception_ptr, and handle it after the try block, so neither passes an error to
 * its caller. forgetDeletedAccount is purely local. It removes the user's database file, then the
 * pending e-mail entry if one exists, and reports false when either step failed.
 */
#include "custom_code/actions/account_actions.h"

#include "auth/auth_util.h"
#include "backend/custom_cloud_functions/backend_functions.h"
#include "backend/sqlite/sqlite_manager.h"
#include "flutter_flow/guard.h"
#include "flutter_flow/preferences.h"
#include "flutter_flow/solvane_log.h"

#include <exception>
#include <stdexcept>

using solvane::FirebaseFunctionsException;
using solvane::Json;

namespace {
const QString kDeleteFailed = QStringLiteral("Could not delete the account. Please try again.");
}

QCoro::Task<void> callRefreshMyBalance() {
    std::exception_ptr failure;
    try {
        co_await solvane::backend_functions::refreshMyBalance();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        solvane::logLine(QStringLiteral("Error calling refreshMyBalance: ") +
                         solvane::exceptionText(failure));
    }
}

QCoro::Task<std::optional<QString>> callDeleteMyAccount(bool forfeitAccepted) {
    std::exception_ptr failure;
    std::optional<QString> result;
    try {
        Json data = Json::object();
        // The request is a single-member object, for example {"forfeitAccepted": true}.
        data["forfeitAccepted"] = forfeitAccepted;
        const QString name = QStringLiteral("deleteMyAccount");
        const Json reply = co_await solvane::backend_functions::callFunction(name, std::move(data));
        if (!reply.is_object()) {
            // A reply that is not an object is turned into an error, so it ends in the generic
            // branch below and yields kDeleteFailed.
            throw std::runtime_error("the result is not a map");
        }
        // A missing or false "ok" leaves result empty, which the caller receives as none.
        if (solvane::backend_functions::boolMember(reply, "ok").value_or(false)) {
            result = QStringLiteral("deleted");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return result;
    }
    try {
        // The stored exception is thrown again only to sort it by type: a refusal from the backend
        // gives the backend's own message, and anything else gives the fixed text.
        std::rethrow_exception(failure);
    } catch (const FirebaseFunctionsException& refused) {
        solvane::logLine(QStringLiteral("deleteMyAccount refused: ") + refused.code() + QLatin1Char(' ') +
                         refused.message());
        // A refusal with an empty message still returns readable text, never an empty string.
        co_return refused.message().isEmpty() ? kDeleteFailed : refused.message();
    } catch (...) {
        solvane::logLine(QStringLiteral("Error calling deleteMyAccount: ") + solvane::currentExceptionText());
    }
    co_return kDeleteFailed;
}

QCoro::Task<bool> forgetDeletedAccount(QString uid) {
    if (uid.isEmpty()) {
        // An empty uid returns false before anything on disk or in the preferences is touched.
        co_return false;
    }
    bool complete = co_await removeUserDatabase(uid);
    solvane::Preferences& prefs = solvane::Preferences::instance();
    // A missing entry does not count as a failure; only a remove that did not succeed clears
    // complete.
    if (prefs.contains(pendingEmailKey(uid)) && !prefs.remove(pendingEmailKey(uid))) {
        solvane::logLine(QStringLiteral("forgetDeletedAccount: the preferences could not be written"));
        complete = false;
    }
    co_return complete;
}
