// solvane-local-backend: serves the local stand-ins for Firebase Auth, Firestore, Cloud
// Functions, OpenRouter's model catalogue and the update feed on 127.0.0.1 until it is
// interrupted. It prints the address it listens on, then the link of every e-mail it "sends",
// and changes nothing else.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "local_backend.h"
#include "security_rules.h"

#include <memory>

int main(int argc, char** argv) {
    unsigned long port = 0;
    std::string project;
    bool ownerBearer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            port = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || port > 65535) {
                std::fprintf(stderr, "solvane-local-backend: invalid port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--project" && i + 1 < argc) {
            project = argv[++i];
        } else if (arg == "--owner-bearer") {
            ownerBearer = true;
        } else {
            std::fprintf(stderr, "usage: solvane-local-backend [--port N] [--project ID] [--owner-bearer]\n");
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<solvane::local_backend::LocalBackend> running;
    try {
        running = std::make_unique<solvane::local_backend::LocalBackend>();
    } catch (const solvane::local_backend::rules::RulesError& e) {
        std::fprintf(stderr, "solvane-local-backend: the Firestore rules cannot be enforced: %s\n", e.what());
        return 1;
    }
    solvane::local_backend::LocalBackend& backend = *running;
    {
        std::lock_guard lock(backend.state().mutex);
        if (!project.empty()) {
            backend.state().projectId = project;
        }
        // The emulator's all-powerful bearer only for test set-ups that ask for it: any process
        // on this computer could otherwise write balances and memberships with it.
        backend.state().ownerBearer = ownerBearer;
        // Like the Auth emulator: every e-mail's link on the terminal, to open in a browser.
        backend.state().onEmailSent = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
    }
    if (!backend.start(static_cast<std::uint16_t>(port))) {
        std::fprintf(stderr, "solvane-local-backend: cannot listen on 127.0.0.1:%lu: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("listening on %s\n", backend.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    backend.stop();
    return 0;
}
