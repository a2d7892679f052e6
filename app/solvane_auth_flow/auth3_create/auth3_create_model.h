#pragma once
// The create-account screen's state: full name, country, e-mail, password and its
// confirmation, and whether each password shows in clear.

#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <optional>

class Auth3CreateModel : public FlutterFlowModel {
public:
    // The fields' text (and focus) live in their line edits, which the screen owns.
    QPointer<QLineEdit> fullNameTextController;
    std::optional<QString> countryValue;
    std::unique_ptr<FormFieldController<QString>> countryValueController;
    QPointer<QLineEdit> emailAddressTextController;
    QPointer<QLineEdit> passwordTextController;
    bool passwordVisibility = false;
    QPointer<QLineEdit> passwordConfirmTextController;
    bool passwordConfirmVisibility = false;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};
