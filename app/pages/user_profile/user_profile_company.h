#pragma once
// Where the company parts of the settings page plug in: the sidebar's "Manage Key" row, the
// company plan section at the end of the account card (company administrators), and the
// key-management section after the memory and projects cards (administrators, while
// keyManagementOpen). The page asks for each part once, when it is built, and shows or hides
// it by the rules of the page (account type, keyManagementOpen); a part may return nullptr
// (nothing to show). The parts follow the user document themselves (AuthUserStreamWidget) and
// read and write the page model's company fields (manageapikeysModel, openrouterModel,
// cancelPlanResult, keyRevokeResult, keyManagementOpen).

#include <QWidget>

class UserProfileModel;
class UserProfileWidget;

namespace user_profile_company {

// Makes and releases the company parts' models (the page model's init and dispose).
void initModels(UserProfileModel& model, QWidget* context);
void disposeModels(UserProfileModel& model);

// The sidebar row "Manage Key" with its key icon. Its tap calls page.openKeyManagement().
QWidget* buildManageKeyRow(UserProfileWidget& page);
// The company plan section, shown at the end of the account card for "corp_admin".
QWidget* buildCompanyPlanSection(UserProfileWidget& page);
// The key-management section, shown for "corp_admin" while keyManagementOpen; its close
// control calls page.closeKeyManagement().
QWidget* buildKeyManagementSection(UserProfileWidget& page);

} // namespace user_profile_company
