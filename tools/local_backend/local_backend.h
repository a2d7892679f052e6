#pragma once
// The whole local backend: one server with every route group on one shared state.

#include <cstdint>
#include <string>

#include "server.h"
#include "state.h"

namespace solvane::local_backend {

class LocalBackend {
public:
    // Throws rules::RulesError when the project's Firestore rules hold anything the backend's
    // evaluator does not understand.
    LocalBackend();
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    // Binds 127.0.0.1 (port 0 = ephemeral) and serves on its own thread.
    bool start(std::uint16_t port = 0);
    void stop();

    Server& server() { return server_; }
    BackendState& state() { return state_; }
    std::string hostPort() const { return server_.hostPort(); }
    std::string baseUrl() const { return server_.baseUrl(); }

private:
    BackendState state_;
    Server server_;
};

} // namespace solvane::local_backend
