#pragma once
// The routes of the four sign-in screens, for the route table.

#include "flutter_flow/ui/nav/ff_router.h"

#include <vector>

// "auth_3_Create", "auth_3_Login", "auth_3_ForgotPassword" and "auth_3_verifyemail", in the
// route table's order.
std::vector<FFRoute> authFlowRoutes();
