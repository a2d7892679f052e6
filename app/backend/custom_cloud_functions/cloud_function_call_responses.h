#pragma once
// Records in which some callers keep the result of one backend call. A call that fails with a
// Cloud Functions error yields a record without success and without data; any other failure
// reaches the caller.

#include "solvane_windows/windows_firebase_functions.h"

namespace solvane {

struct GetMyCompanyVaultCloudFunctionCallResponse {
    bool succeeded = false;
    Json data; // null when none
    static QCoro::Task<GetMyCompanyVaultCloudFunctionCallResponse> call();
};

struct MintProvisionedKeyCloudFunctionCallResponse {
    bool succeeded = false;
    static QCoro::Task<MintProvisionedKeyCloudFunctionCallResponse> call(double creditAmount);
};

struct GetDecryptedSessionKeyCloudFunctionCallResponse {
    Json data; // null after a failed call
    static QCoro::Task<GetDecryptedSessionKeyCloudFunctionCallResponse> call();
};

struct ResolveAccountTypeCloudFunctionCallResponse {
    bool succeeded = false;
    Json data; // null when none
    // The Cloud Functions error's code after a failed call ("resource-exhausted" when every seat
    // of the company's plan is taken); empty after a successful one.
    QString errorCode;
    static QCoro::Task<ResolveAccountTypeCloudFunctionCallResponse> call();
};

} // namespace solvane
