#pragma once
// Route groups of the local backend. Each group lives in its own source file and registers its
// routes into the server; all of them share one BackendState.

#include <nlohmann/json.hpp>

#include <string>

namespace solvane::local_backend {

class Server;
class BackendState;

// Firebase Auth emulator routes (identitytoolkit / securetoken) and the outbox controls.
void registerAuthRoutes(Server& server, BackendState& state);
// Firestore emulator document routes and the "change as the backend" control.
void registerFirestoreRoutes(Server& server, BackendState& state);
// The sixteen callable functions at /<project>/us-central1/<name>, and the checkout pages.
void registerFunctionsRoutes(Server& server, BackendState& state);
// OpenRouter: the model catalogue at /api/v1/models.
void registerOpenRouterRoutes(Server& server, BackendState& state);
// The catalogue body the route serves: {"data": [model objects]}.
nlohmann::ordered_json openRouterCatalogue();
// The update feed at /updates/appcast-windows.xml.
void registerUpdateFeedRoutes(Server& server, BackendState& state);

// Text made safe inside HTML or XML, as element content or a quoted attribute.
std::string escapeMarkup(const std::string& text);

} // namespace solvane::local_backend
