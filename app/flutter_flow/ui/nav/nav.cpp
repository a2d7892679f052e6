/*
 * Builds the application's route table and the router around it. appRoutes mixes the screens' own
 * routes with those authFlowRoutes supplies, picking the sign-in ones out by name and placing them
 * at fixed points of the table. The page of "/" and the error page both ask the notifier about
 * sign-in each time they are built, so one location can yield a different page kind after a
 * sign-in or sign-out.
 */
#include "flutter_flow/ui/nav/nav.h"

#include "pages/chat_history/chat_history_widget.h"
#include "pages/corporate_onboarding/corporate_onboarding_widget.h"
#include "pages/multi_prompt_workspace/multi_prompt_workspace_widget.h"
#include "pages/payment_page/payment_page_widget.h"
#include "pages/user_profile/user_profile_widget.h"
#include "solvane_auth_flow/auth3_create/auth3_create_widget.h"
#include "solvane_auth_flow/auth_flow_routes.h"
#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

#include <stdexcept>

namespace {

// The page of "/": who is signed in passes the account gate, anyone else starts by creating
// an account.
FFPage initialPage(const AppStateNotifier& notifier) {
    // Read on every build, not once: after a sign-in change the page kind switches between the two
    // widgets, so a rebuild of the stack replaces the page instead of keeping it.
    if (notifier.loggedIn()) {
        return pageOf<AuthGateWidget>();
    }
    return pageOf<Auth3CreateWidget>();
}

// A text query parameter; none when the location does not carry it.
std::optional<QString> textParam(const FFParameters& params, const QString& name) {
    const QVariant value = params.getParam(name, ParamType::String);
    // A parameter the location lacks comes back invalid or null; both give none.
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

std::vector<FFRoute> appRoutes(AppStateNotifier& notifier) {
    // The route lambdas hold this pointer, so the notifier must outlive every route and the router
    // built from them.
    AppStateNotifier* n = &notifier;
    std::vector<FFRoute> routes;
    routes.emplace_back(QStringLiteral("_initialize"), QStringLiteral("/"),
                        [n](const FFParameters&) { return initialPage(*n); });
    routes.emplace_back(QStringLiteral("MultiPromptWorkspace"), QStringLiteral("/multiPromptWorkspace"),
                        [](const FFParameters&) { return pageOf<MultiPromptWorkspaceWidget>(); });
    routes.emplace_back(QStringLiteral("ChatHistory"), QStringLiteral("/chatHistory"),
                        [](const FFParameters&) { return pageOf<ChatHistoryWidget>(); });
    // The table keeps the sign-in screens' order: create, log-in and forgot-password before the
    // gate, e-mail verification last.
    std::vector<FFRoute> signIn = authFlowRoutes();
    // Returns a copy of the first route with that name; a name authFlowRoutes does not supply
    // stops building the table with std::logic_error.
    auto take = [&signIn](const QString& name) {
        for (FFRoute& route : signIn) {
            if (route.name == name) {
                return route;
            }
        }
        throw std::logic_error("sign-in route missing: " + name.toStdString());
    };
    routes.emplace_back(QStringLiteral("UserProfile"), QStringLiteral("/userProfile"),
                        [](const FFParameters&) { return pageOf<UserProfileWidget>(); });
    routes.push_back(take(QStringLiteral("auth_3_Create")));
    routes.push_back(take(QStringLiteral("auth_3_Login")));
    routes.push_back(take(QStringLiteral("auth_3_ForgotPassword")));
    // Billing: credit and corporate plans, then the onboarding a plan card opens.
    routes.emplace_back(QStringLiteral("PaymentPage"), QStringLiteral("/paymentPage"),
                        [](const FFParameters&) { return pageOf<PaymentPageWidget>(); });
    routes.emplace_back(QStringLiteral("CorporateOnboarding"), QStringLiteral("/corporateOnboarding"),
                        [](const FFParameters& params) {
                            // Each query parameter arrives as an optional:
                            // /corporateOnboarding?planKey=x gives none, none and "x".
                            return pageOf<CorporateOnboardingWidget>(
                                textParam(params, QStringLiteral("selectedPlan")),
                                textParam(params, QStringLiteral("selectedPlanYearly")),
                                textParam(params, QStringLiteral("planKey")));
                        });
    routes.emplace_back(QStringLiteral("AuthGate"), QStringLiteral("/authGate"),
                        [](const FFParameters&) { return pageOf<AuthGateWidget>(); });
    routes.push_back(take(QStringLiteral("auth_3_verifyemail")));
    return routes;
}

FFRouter* createRouter(AppStateNotifier& notifier, QWidget* parent) {
    AppStateNotifier* n = &notifier;
    FFRouterOptions options;
    options.initialLocation = QStringLiteral("/");
    // A location matching no route shows the page "/" would, chosen by the sign-in state at that
    // moment.
    options.errorPageBuilder = [n](const FFParameters&) { return initialPage(*n); };
    return new FFRouter(notifier, appRoutes(notifier), options, parent);
}
