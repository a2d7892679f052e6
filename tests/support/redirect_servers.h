#pragma once
// Two origins for redirect tests. `redirector` answers every request with a redirect of the
// chosen status to the same path on `target`; `target` answers 200 with `targetBody` and
// records whatever reaches it (a client that follows the redirect shows up there).

#include "server.h"

#include <atomic>
#include <memory>
#include <string>

namespace solvane::testing {

class RedirectServers {
public:
    explicit RedirectServers(std::string targetBody = "{}", std::string targetType = "application/json") {
        namespace lb = solvane::local_backend;
        auto status = m_status;
        redirector.streamRoute("*", "/{path...}", [this, status](const lb::Request& request) {
            lb::ScriptedReply reply = lb::ScriptedReply::respond(status->load(), "", "text/html");
            reply.headers.emplace_back("Location", target.baseUrl() + request.target);
            return reply;
        });
        target.route("*", "/{path...}",
                     [body = std::move(targetBody), type = std::move(targetType)](const lb::Request&) {
                         return lb::Response::text(200, body, type);
                     });
    }
    bool start() {
        target.recordRequests();
        redirector.recordRequests();
        return target.start() && redirector.start();
    }
    void setStatus(int status) { m_status->store(status); }
    std::string baseUrl() const { return redirector.baseUrl(); }
    std::string hostPort() const { return redirector.hostPort(); }
    std::size_t followed() const { return target.requests().size(); }

    // The redirect statuses a client meets: permanent and temporary, with and without the
    // method kept.
    static constexpr int kStatuses[] = {301, 302, 303, 307, 308};

    solvane::local_backend::Server redirector;
    solvane::local_backend::Server target;

private:
    std::shared_ptr<std::atomic<int>> m_status = std::make_shared<std::atomic<int>>(307);
};

} // namespace solvane::testing
