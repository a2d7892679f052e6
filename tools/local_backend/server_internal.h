#pragma once
// What the server's sources share (internal to the server): text helpers, the route table's
// entries, the serving context, the bound on connections and one connection's exchange.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server.h"

namespace solvane::local_backend {

namespace server_detail {

std::string lower(std::string text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);
std::string trim(const std::string& text);
std::string percentDecode(const std::string& text, bool plusIsSpace);
std::vector<std::string> splitPath(const std::string& path);
// "HTTP/1.1 <status> <reason>\r\n".
std::string statusLine(int status);
// A complete answer of the server itself (not of a route), in the error form Google's APIs use.
std::string errorAnswer(int status, const std::string& rpcStatus, const std::string& message);

} // namespace server_detail

struct Server::Route {
    std::string method;
    std::vector<std::string> segments;
    StreamHandler handler;
    RouteOptions options;

    // Whether the route takes the method and path; its captures go into `params`.
    bool match(const std::string& requestMethod, const std::vector<std::string>& parts,
               std::map<std::string, std::string>& params) const;
};

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// Which connections are served. At most `bound` are; a new one beyond it takes the place of the
// one that has waited longest without delivering its request, which is closed unanswered, so
// idle or trickling connections cannot shut anyone out. Only when every served connection is
// being answered is a new one refused. Thread-safe.
class Server::Admission {
public:
    explicit Admission(std::size_t bound)
        : bound_(bound) {}
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    // Takes a new connection in (true), making room when the bound is reached; false when there
    // is no room to make.
    bool enter(const std::shared_ptr<Session>& session);
    // The connection has delivered its request, or is answered before it did: it no longer
    // gives up its place for a newcomer.
    void delivered(Session& session);
    // The connection is gone.
    void leave(Session& session);

private:
    std::mutex mutex_;
    std::size_t bound_;
    std::size_t served_ = 0;
    // Served connections still reading their request, the longest waiting first.
    std::list<std::weak_ptr<Session>> waiting_;
};

struct Server::Io {
    explicit Io(const ServerLimits& serverLimits)
        : limits(serverLimits)
        , admission(serverLimits.maxConnections) {}
    ServerLimits limits;
    Admission admission; // outlives the context, whose destruction ends every connection
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    tcp::acceptor acceptor{context};
    asio::steady_timer acceptPause{context};
    std::vector<std::thread> threads;
};

// One connection: reads the head of one request within the read time-out, settles its route
// and that route's checks and body limit, reads the body, answers it (or the scripted fault),
// lets the client read the answer, closes. Every step is asynchronous on the connection's
// strand, so waiting costs no thread. While a reply waits (a delay, a stall, the linger after the
// answer) a read watches for the client going away and discards anything else it sends.
class Server::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server& server, tcp::socket socket, Io& io);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();
    // Beyond the bound with no room to make: "come back later", then closed.
    void refuse();
    // Closed to make room for a newcomer, unless its request has arrived meanwhile.
    void makeRoom();

private:
    friend class Server::Admission;

    void onHeader(ErrorCode ec);
    void readBody();
    void readFailed(ErrorCode ec);
    void tooLarge();
    void onRequest();
    // Answers from the head alone; what the client still sends is read and dropped.
    void answerEarly(ScriptedReply reply);
    void answer();
    void send();
    void nextChunk(std::size_t index);
    void finish();
    void write(std::string bytes, std::function<void(Session&)> then);
    void wait(std::chrono::milliseconds duration, std::function<void(Session&)> then);
    void watchPeer();
    void linger();
    void answerThenClose(std::string answer);
    void stopReading();
    void close();

    Server& server_;
    Io& io_;
    tcp::socket socket_;
    asio::steady_timer timer_;    // delays and the linger
    asio::steady_timer deadline_; // the read time-out
    const ServerLimits& limits_;
    bool refused_ = false;
    std::size_t bodyLimit_ = 0; // the request's, once its route is known
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    Request request_; // the head, then the whole request
    std::shared_ptr<const Route> route_;
    std::optional<ScriptedReply> scripted_;
    ScriptedReply reply_;
    std::string out_;
    // Where what the client sends after its request is read and dropped; made when first needed,
    // so that a connection that sends nothing costs no more than its socket and its parser.
    std::unique_ptr<std::array<char, 16 * 1024>> scratch_;
    bool requestRead_ = false;
    bool timedOut_ = false;
    bool watching_ = false;
    bool peerGone_ = false;
    bool stalling_ = false;
    bool closed_ = false;
    // Kept by the admission, under its lock.
    bool served_ = false;
    std::optional<std::list<std::weak_ptr<Session>>::iterator> waitingPlace_;
};

} // namespace solvane::local_backend
