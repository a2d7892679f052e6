#include "routes.h"
#include "server.h"
#include "state.h"

namespace solvane::local_backend {

// The Firestore emulator routes are added together with the Firebase client stand-in.
void registerFirestoreRoutes(Server&, BackendState&) {}

} // namespace solvane::local_backend
