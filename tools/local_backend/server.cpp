// Starting and stopping the server and its serving threads (see server.h; routing, connections
// and their bound live in server_routing.cpp, server_connection.cpp and server_admission.cpp).

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "server_internal.h"

namespace solvane::local_backend {

Server::Server() = default;

Server::~Server() {
    stop();
}

void Server::setLimits(const ServerLimits& limits) {
    std::lock_guard lock(mutex_);
    limits_ = limits;
}

ServerLimits Server::limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
}

bool Server::start(std::uint16_t port) {
    if (running()) {
        return true;
    }
    auto io = std::make_unique<Io>(limits());
    ErrorCode ec;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    io->acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        io->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        io->acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        io->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        return false;
    }
    const auto bound = io->acceptor.local_endpoint(ec).port();
    if (ec) {
        return false;
    }
    Io* raw = io.get();
    {
        std::lock_guard lock(mutex_);
        io_ = std::move(io);
        port_ = bound;
    }
    accept(*raw);
    const unsigned wanted = std::max(1u, raw->limits.threads);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            raw->threads.emplace_back([raw] {
                // The allocator gives a thread its own arena (a reservation of 64 MiB of address
                // space) with the thread's first allocation. Made later, when address space has
                // run short, it fails, and the thread then takes a page of its own for every
                // small allocation: a few hundred make an answer fail. So each thread makes its
                // first one now.
                void* volatile first = std::malloc(1);
                std::free(first);
                for (;;) {
                    try {
                        raw->context.run();
                        return;
                    } catch (const std::exception&) {
                        // A handler failed outside any route (memory ran out): its connection
                        // is closed with it, the others are served on.
                    }
                }
            });
        } catch (const std::system_error&) {
            break; // no more threads to be had: serve with those there are
        }
    }
    if (raw->threads.empty()) {
        stop();
        return false;
    }
    return true;
}

void Server::stop() {
    std::unique_ptr<Io> io;
    {
        std::lock_guard lock(mutex_);
        io = std::move(io_);
        port_ = 0;
    }
    if (!io) {
        return;
    }
    io->work.reset();
    io->context.stop();
    for (auto& thread : io->threads) {
        thread.join();
    }
    ErrorCode ignored;
    io->acceptor.close(ignored);
    // Destroying the context destroys every connection still waiting, which closes its socket.
}

bool Server::running() const {
    std::lock_guard lock(mutex_);
    return io_ != nullptr;
}

std::uint16_t Server::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::string Server::hostPort() const {
    return "127.0.0.1:" + std::to_string(port());
}

std::string Server::baseUrl() const {
    return "http://" + hostPort();
}

std::size_t Server::openConnections() const {
    return open_.load() + refused_.load();
}

} // namespace solvane::local_backend
