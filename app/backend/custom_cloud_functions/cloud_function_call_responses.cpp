/*
 * Wraps four backend calls in records that callers can test instead of catching. Each call goes
 * through backend_functions::callFunction. A FirebaseFunctionsException becomes a default record
 * with no success and null data, while any other exception still propagates. The record for
 * resolveAccountType also keeps the error's code.
 */
#include "backend/custom_cloud_functions/cloud_function_call_responses.h"

#include "backend/custom_cloud_functions/backend_functions.h"

namespace solvane {

namespace {
// Built outside the coroutine: GCC 12 miscompiles braced JSON initialisers inside one.
Json creditData(double creditAmount) {
    return Json{{"creditAmount", creditAmount}};
}
} // namespace

QCoro::Task<GetMyCompanyVaultCloudFunctionCallResponse> GetMyCompanyVaultCloudFunctionCallResponse::call() {
    try {
        Json data = co_await backend_functions::callFunction(QString::fromLatin1("getMyCompanyVault"),
                                                             Json::object());
        // The result data is kept whole and unparsed; the caller reads its members.
        co_return GetMyCompanyVaultCloudFunctionCallResponse{true, std::move(data)};
    } catch (const FirebaseFunctionsException&) {
    }
    co_return GetMyCompanyVaultCloudFunctionCallResponse{};
}

QCoro::Task<MintProvisionedKeyCloudFunctionCallResponse>
MintProvisionedKeyCloudFunctionCallResponse::call(double creditAmount) {
    try {
        co_await backend_functions::callFunction(QString::fromLatin1("mintProvisionedKey"),
                                                 creditData(creditAmount));
        co_return MintProvisionedKeyCloudFunctionCallResponse{true};
    } catch (const FirebaseFunctionsException&) {
    }
    co_return MintProvisionedKeyCloudFunctionCallResponse{};
}

QCoro::Task<GetDecryptedSessionKeyCloudFunctionCallResponse>
GetDecryptedSessionKeyCloudFunctionCallResponse::call() {
    try {
        Json data = co_await backend_functions::callFunction(QString::fromLatin1("getDecryptedSessionKey"),
                                                             Json::object());
        // This record has no success flag, so a successful call whose data is null looks the same
        // as a failed one.
        co_return GetDecryptedSessionKeyCloudFunctionCallResponse{std::move(data)};
    } catch (const FirebaseFunctionsException&) {
    }
    co_return GetDecryptedSessionKeyCloudFunctionCallResponse{};
}

QCoro::Task<ResolveAccountTypeCloudFunctionCallResponse> ResolveAccountTypeCloudFunctionCallResponse::call() {
    try {
        Json data = co_await backend_functions::callFunction(QString::fromLatin1("resolveAccountType"),
                                                             Json::object());
        co_return ResolveAccountTypeCloudFunctionCallResponse{true, std::move(data), {}};
    } catch (const FirebaseFunctionsException& error) {
        // The code lets the caller tell refusals apart, such as a plan whose seats are all taken,
        // without handling the exception.
        co_return ResolveAccountTypeCloudFunctionCallResponse{false, nullptr, error.code()};
    }
}

} // namespace solvane
