// The bound on connections (see server_internal.h) and taking new connections in.

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "server_internal.h"

namespace solvane::local_backend {

bool Server::Admission::enter(const std::shared_ptr<Session>& session) {
    std::shared_ptr<Session> displaced;
    {
        std::lock_guard lock(mutex_);
        if (served_ >= bound_) {
            // The longest wait for a request gives way; one whose session is gone already is
            // simply dropped from the list.
            while (!displaced && !waiting_.empty()) {
                displaced = waiting_.front().lock();
                if (displaced) {
                    displaced->waitingPlace_.reset();
                    displaced->served_ = false;
                    --served_;
                }
                waiting_.pop_front();
            }
            if (served_ >= bound_) {
                return false;
            }
        }
        ++served_;
        session->served_ = true;
        session->waitingPlace_ = waiting_.insert(waiting_.end(), session);
    }
    if (displaced) {
        asio::post(displaced->socket_.get_executor(), [displaced] { displaced->makeRoom(); });
    }
    return true;
}

void Server::Admission::delivered(Session& session) {
    std::lock_guard lock(mutex_);
    if (session.waitingPlace_) {
        waiting_.erase(*session.waitingPlace_);
        session.waitingPlace_.reset();
    }
}

void Server::Admission::leave(Session& session) {
    std::lock_guard lock(mutex_);
    if (session.waitingPlace_) {
        waiting_.erase(*session.waitingPlace_);
        session.waitingPlace_.reset();
    }
    if (session.served_) {
        session.served_ = false;
        --served_;
    }
}

void Server::accept(Io& io) {
    io.acceptor.async_accept(asio::make_strand(io.context), [this, &io](ErrorCode ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !io.acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors or memory: try again shortly rather than spin or give up.
            io.acceptPause.expires_after(std::chrono::milliseconds(50));
            io.acceptPause.async_wait([this, &io](ErrorCode waited) {
                if (!waited) {
                    accept(io);
                }
            });
            return;
        }
        try {
            auto session = std::make_shared<Session>(*this, std::move(socket), io);
            if (io.admission.enter(session)) {
                session->start();
            } else if (refused_.load() < 4 * io.limits.maxConnections) {
                // Every connection is being answered: this one is told to come back later. Past
                // four times the bound it is closed at once, since even telling costs a socket
                // for a while.
                session->refuse();
            }
        } catch (const std::exception&) {
            // Out of memory for this connection: it is closed, the server goes on.
        }
        accept(io);
    });
}

} // namespace solvane::local_backend
