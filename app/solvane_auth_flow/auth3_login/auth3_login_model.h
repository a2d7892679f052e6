#pragma once
// The log-in screen's state: its two fields, whether the password shows in clear, and the
// reply of the last company-vault call.

#include "backend/custom_cloud_functions/cloud_function_call_responses.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>

class Auth3LoginModel : public FlutterFlowModel {
public:
    // The fields' text (and keyboard focus) live in their line edits, which the screen owns;
    // the model points at them so the actions read what was typed.
    QPointer<QLineEdit> emailAddressTextController;
    QPointer<QLineEdit> passwordTextController;
    bool passwordVisibility = false;
    std::optional<solvane::GetMyCompanyVaultCloudFunctionCallResponse> companyVault;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};
