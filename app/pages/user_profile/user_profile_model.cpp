#include "pages/user_profile/user_profile_model.h"

#include "pages/user_profile/user_profile_company.h"

void UserProfileModel::initState(QWidget* context) {
    navItem492b63a8Model1 = std::make_shared<NavItem492b63a8Model>();
    navItem492b63a8Model2 = std::make_shared<NavItem492b63a8Model>();
    navItem492b63a8Model3 = std::make_shared<NavItem492b63a8Model>();
    buttonModel1 = std::make_shared<NewSessionModel>();
    buttonModel2 = std::make_shared<NewSessionModel>();
    buttonModel3 = std::make_shared<NewSessionModel>();
    currentBalanceModel = std::make_shared<ProfileStatModel>();
    monthlySpendModel = std::make_shared<ProfileStatModel>();
    accountTypeModel = std::make_shared<ProfileStatModel>();
    logOutModel = std::make_shared<LogOutModel>();
    deleteAccountModel = std::make_shared<DeleteAccountModel>();
    user_profile_company::initModels(*this, context);
}

void UserProfileModel::dispose() {
    // The editors belong to the page's widgets and go with them; the key card's model is the
    // company sections' to release.
    user_profile_company::disposeModels(*this);
    countryValueController.reset();
}
