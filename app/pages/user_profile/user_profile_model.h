#pragma once
// The settings page's state (route "UserProfile"): the edit modes, the lists shown by its
// sections, the fields' editors and the models of the components it hands down. Its sections
// (masking, memory, projects, usage, deletion and the company parts) read and write these
// fields.

#include "components/delete_account/delete_account_widget.h"
#include "components/log_out/log_out_widget.h"
#include "components/nav_item492b63a8/nav_item492b63a8_widget.h"
#include "components/new_session/new_session_widget.h"
#include "components/profile_stat/profile_stat_widget.h"
#include "flutter_flow/form_field_controller.h"
#include "flutter_flow/ui/flutter_flow_model.h"

#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// Models of the company parts (management key row and card); the company sections make them.
class ManageapikeysModel;
class ApiKeyCardModel;

class UserProfileModel : public FlutterFlowModel {
public:
    bool editingProfile = false;
    bool keyManagementOpen = false;
    bool aboutMeEditing = false;
    QList<QVariantMap> profileProjects;
    bool forfeitAccepted = false;
    QStringList maskWords;
    // What the page-open sequence loaded, as the loads returned it.
    QList<QVariantMap> loadedProjects;
    QStringList loadedMaskWords;

    std::shared_ptr<NavItem492b63a8Model> navItem492b63a8Model1; // "solvane Workspace"
    std::shared_ptr<NavItem492b63a8Model> navItem492b63a8Model2; // "Chat History"
    std::shared_ptr<NavItem492b63a8Model> navItem492b63a8Model3; // "Payment"
    std::shared_ptr<ManageapikeysModel> manageapikeysModel;      // "Manage Key"

    // The editors own their text and keyboard focus; the model points at them so the actions
    // read what was typed (the focus node of each is its editor).
    QPointer<QLineEdit> nameTextController;
    std::optional<QString> countryValue;
    std::unique_ptr<FormFieldController<QString>> countryValueController;

    std::shared_ptr<NewSessionModel> buttonModel1; // "Edit Profile"
    std::shared_ptr<NewSessionModel> buttonModel2; // "Save Profile"
    std::shared_ptr<NewSessionModel> buttonModel3; // "Cancel Edit"
    std::shared_ptr<ProfileStatModel> currentBalanceModel;
    std::shared_ptr<ProfileStatModel> monthlySpendModel;
    std::shared_ptr<ProfileStatModel> accountTypeModel;

    QString cancelPlanResult;

    bool maskingSwitchValue = false;
    QPointer<QLineEdit> maskWordController;

    bool memorySwitchValue = false;
    QPointer<QPlainTextEdit> aboutMeController;

    std::shared_ptr<ApiKeyCardModel> openrouterModel;
    QString keyRevokeResult;
    std::shared_ptr<LogOutModel> logOutModel;
    QString updateCheckResult;
    std::optional<bool> forfeitCheckboxValue;
    std::optional<QString> deleteAccountResult;
    std::shared_ptr<DeleteAccountModel> deleteAccountModel;

protected:
    void initState(QWidget* context) override;
    void dispose() override;
};
