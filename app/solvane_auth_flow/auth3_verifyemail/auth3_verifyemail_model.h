#pragma once
// The verification screen's state: the results of the last Continue.

#include "backend/custom_cloud_functions/cloud_function_call_responses.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <optional>

class Auth3VerifyemailModel : public FlutterFlowModel {
public:
    std::optional<bool> verificationResult;
    std::optional<solvane::ResolveAccountTypeCloudFunctionCallResponse> accountTypeResponse;
};
