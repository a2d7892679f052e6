#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

// The Auth emulator routes are added together with the Firebase client stand-in.
void registerAuthRoutes(Server&, BackendState&) {}

} // namespace solvane::local_backend
