#include "pages/user_profile/user_profile_company.h"

// The company parts are not built yet: the page shows no company part until they are.

namespace user_profile_company {

void initModels(UserProfileModel& model, QWidget* context) {
    Q_UNUSED(model);
    Q_UNUSED(context);
}

void disposeModels(UserProfileModel& model) {
    Q_UNUSED(model);
}

QWidget* buildManageKeyRow(UserProfileWidget& page) {
    Q_UNUSED(page);
    return nullptr;
}

QWidget* buildCompanyPlanSection(UserProfileWidget& page) {
    Q_UNUSED(page);
    return nullptr;
}

QWidget* buildKeyManagementSection(UserProfileWidget& page) {
    Q_UNUSED(page);
    return nullptr;
}

} // namespace user_profile_company
