/*
 * Builds the backend in a fixed order: the project's rules are parsed into the shared state, then
 * every route group is registered on the server against that state, so all handlers exist before
 * start opens the port. The destructor calls stop again.
 */
#include "local_backend.h"

#include "openrouter_completions.h"
#include "routes.h"
#include "security_rules.h"

namespace solvane::local_backend {

LocalBackend::LocalBackend() {
    // Rules this backend does not understand stop it here (RulesError), before it serves.
    state_.rules = rules::Ruleset::parse(rules::projectRulesText());
    registerAuthRoutes(server_, state_);
    registerFirestoreRoutes(server_, state_);
    registerFunctionsRoutes(server_, state_);
    registerOpenRouterRoutes(server_, state_);
    registerOpenRouterCompletionsRoutes(server_, state_);
    registerUpdateFeedRoutes(server_, state_);
}

LocalBackend::~LocalBackend() {
    stop();
}

bool LocalBackend::start(std::uint16_t port) {
    if (!server_.start(port)) {
        return false;
    }
    // The server's thread may already be serving here, so the shared state is written only under
    // its lock.
    std::lock_guard lock(state_.mutex);
    state_.baseUrl = server_.baseUrl();
    return true;
}

void LocalBackend::stop() {
    server_.stop();
}

} // namespace solvane::local_backend
