// Tests and tools: the transport is linked in.
#include "network/transport.h"

namespace solvane::network::transport {

std::unique_ptr<Session> openSession(QString&) {
    return std::unique_ptr<Session>(solvane_network_new_session());
}

} // namespace solvane::network::transport
