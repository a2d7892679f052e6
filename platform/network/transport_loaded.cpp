// The executable and app.so: the transport is data/app_network.so, loaded with the first request
// and kept for the rest of the process.
#include "network/transport.h"

#include "modules/module_loader.h"

namespace solvane::network::transport {

std::unique_ptr<Session> openSession(QString& error) {
    using NewSession = Session* (*)();
    const auto make = reinterpret_cast<NewSession>(
        modules::resolveModuleEntry(QStringLiteral("app_network.so"), "solvane_network_new_session", error));
    return std::unique_ptr<Session>(make != nullptr ? make() : nullptr);
}

} // namespace solvane::network::transport
