#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

void registerFunctionsRoutes(Server&, BackendState&) {}

} // namespace solvane::local_backend
