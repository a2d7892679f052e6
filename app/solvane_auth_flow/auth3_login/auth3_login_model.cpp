/*
 * Hides the password on init and drops the field pointers on dispose.
 */
#include "solvane_auth_flow/auth3_login/auth3_login_model.h"

void Auth3LoginModel::initState(QWidget*) {
    passwordVisibility = false;
}

void Auth3LoginModel::dispose() {
    emailAddressTextController.clear();
    passwordTextController.clear();
}
