/*
 * Starts with both passwords hidden; disposal drops the four line-edit pointers, which the screen
 * owns, and destroys the country controller.
 */
#include "solvane_auth_flow/auth3_create/auth3_create_model.h"

void Auth3CreateModel::initState(QWidget*) {
    passwordVisibility = false;
    passwordConfirmVisibility = false;
}

void Auth3CreateModel::dispose() {
    fullNameTextController.clear();
    emailAddressTextController.clear();
    passwordTextController.clear();
    passwordConfirmTextController.clear();
    countryValueController.reset();
}
