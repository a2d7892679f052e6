#include "flutter_flow/ui/nav/nav.h"

#include "solvane_auth_flow/auth_gate/auth_gate_widget.h"

namespace {

// The page of "/": who is signed in passes the account gate, anyone else starts by creating
// an account.
FFPage initialPage(const AppStateNotifier& notifier) {
    if (notifier.loggedIn()) {
        return pageOf<AuthGateWidget>();
    }
    // The create-account screen takes this place once it is in the tree.
    return FFPage{QByteArrayLiteral("signedOut"), [] { return new QWidget; }};
}

} // namespace

std::vector<FFRoute> appRoutes(AppStateNotifier& notifier) {
    AppStateNotifier* n = &notifier;
    std::vector<FFRoute> routes;
    routes.emplace_back(QStringLiteral("_initialize"), QStringLiteral("/"),
                        [n](const FFParameters&) { return initialPage(*n); });
    routes.emplace_back(QStringLiteral("AuthGate"), QStringLiteral("/authGate"),
                        [](const FFParameters&) { return pageOf<AuthGateWidget>(); });
    return routes;
}

FFRouter* createRouter(AppStateNotifier& notifier, QWidget* parent) {
    AppStateNotifier* n = &notifier;
    FFRouterOptions options;
    options.initialLocation = QStringLiteral("/");
    options.errorPageBuilder = [n](const FFParameters&) { return initialPage(*n); };
    return new FFRouter(notifier, appRoutes(notifier), options, parent);
}
