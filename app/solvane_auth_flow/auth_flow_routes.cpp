/*
 * Builds the route list for the four sign-in screens. Each entry pairs a route name with a path
 * and a factory lambda that ignores the route's parameters and builds a fresh page of the screen's
 * widget type each time the route is opened.
 */
#include "solvane_auth_flow/auth_flow_routes.h"

#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth3_forgot_password/auth3_forgot_password_widget.h"
#include "solvane_auth_flow/auth3_login/auth3_login_widget.h"
#include "solvane_auth_flow/auth3_verifyemail/auth3_verifyemail_widget.h"

std::vector<FFRoute> authFlowRoutes() {
    std::vector<FFRoute> routes;
    routes.emplace_back(QStringLiteral("auth_3_Create"), QStringLiteral("/auth3Create"),
                        [](const FFParameters&) { return pageOf<Auth3CreateWidget>(); });
    routes.emplace_back(QStringLiteral("auth_3_Login"), QStringLiteral("/auth3Login"),
                        [](const FFParameters&) { return pageOf<Auth3LoginWidget>(); });
    routes.emplace_back(QStringLiteral("auth_3_ForgotPassword"), QStringLiteral("/auth3ForgotPassword"),
                        [](const FFParameters&) { return pageOf<Auth3ForgotPasswordWidget>(); });
    routes.emplace_back(QStringLiteral("auth_3_verifyemail"), QStringLiteral("/auth3Verifyemail"),
                        [](const FFParameters&) { return pageOf<Auth3VerifyemailWidget>(); });
    // The vector keeps insertion order, so callers receive the routes in the order they were added
    // above.
    return routes;
}
