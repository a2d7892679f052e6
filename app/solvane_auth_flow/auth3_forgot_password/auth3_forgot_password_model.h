#pragma once
// The forgot-password screen's state: its e-mail field.

#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

class Auth3ForgotPasswordModel : public FlutterFlowModel {
public:
    // The field's text (and focus) live in its line edit, which the screen owns.
    QPointer<QLineEdit> emailAddressTextController;

protected:
    void dispose() override { emailAddressTextController.clear(); }
};
