#pragma once
// A small HTTP/1.1 server on loopback for local runs and in-process tests, on Boost.Beast and
// Boost.Asio: Beast reads and checks the requests (limits, chunked bodies, malformed input), and
// the replies are written as the routes and test scripts give them, byte for byte, because tests
// need control over the wire: chunks that leave in exactly the scripted pieces, a connection that
// stalls without answering, a connection dropped before or during a response, and no transparent
// compression. Every connection is answered once and then closed. A few threads serve every
// connection; an idle one costs a socket and a timer, not a thread.
//
// The work is split along its concerns: routing (server_routing.cpp: routes, scripts, the record
// of requests), one connection's exchange (server_connection.cpp: reading the head, the route's
// checks and limit before the body, the body, the answer) and the bounds on connections
// (server_admission.cpp: admitting, making room, refusing).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane::local_backend {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target; // as sent: path and query
    std::string path;   // percent-decoded path without the query
    std::string query;  // raw query text after "?"
    Headers headers;    // in arrival order, names as sent
    std::string body;
    std::map<std::string, std::string> params; // captures of the route pattern

    // Case-insensitive header lookup; the empty text when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // The percent-decoded value of a query parameter, if present.
    std::optional<std::string> queryParam(const std::string& name) const;
    // "Bearer <token>" of the Authorization header, the empty text when there is none.
    std::string bearerToken() const;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;

    static Response json(int status, const nlohmann::ordered_json& value);
    static Response text(int status, std::string body, std::string contentType = "text/plain; charset=utf-8");
};

// One piece of a chunked response, written with its own send after its delay.
struct Chunk {
    std::string bytes;
    std::chrono::milliseconds delayBefore{0};
};

// `bytes` cut into pieces of `size` bytes (the last may be shorter; the whole in one when `size`
// is zero).
std::vector<Chunk> piecesOf(const std::string& bytes, std::size_t size);

// What a route does for one attempt when a test scripts it.
struct ScriptedReply {
    enum class Kind {
        Respond,    // status, headers and body (or chunks)
        Stall,      // accept the request and never answer, until the client or the server gives up
        Drop,       // close the connection without answering
        UseHandler, // the route's normal handler (after the delay)
    };
    Kind kind = Kind::Respond;
    std::chrono::milliseconds delay{0}; // before anything is written
    int status = 200;
    Headers headers;
    std::string body;
    // When set, the body is sent with chunked transfer coding, one HTTP chunk per entry.
    std::optional<std::vector<Chunk>> chunks;
    // With chunks: close the connection after the last chunk instead of ending the body.
    bool dropAfterChunks = false;
    // With chunks: each is sent as it stands, with neither a length nor chunked coding, and the
    // connection's close ends the body (as HTTP/1.0 servers and some proxies answer).
    bool bodyEndsWithClose = false;
    // Without chunks: the Content-Length sent in place of the body's own (a larger one leaves the
    // body cut short when the connection closes).
    std::optional<std::size_t> declaredLength;
    // Called on a serving thread once the whole reply has been handed to the socket
    // (benchmarks time an answer from its last byte).
    std::function<void()> afterLastByte;

    static ScriptedReply respond(int status, std::string body, std::string contentType = "application/json");
    // A route's plain answer as a reply.
    static ScriptedReply from(Response response);
    static ScriptedReply json(int status, const nlohmann::ordered_json& value);
    static ScriptedReply stall();
    static ScriptedReply drop();
    static ScriptedReply useHandler(std::chrono::milliseconds delay = {});
    static ScriptedReply chunked(int status, std::vector<Chunk> chunks,
                                 std::string contentType = "text/event-stream");
    // The pieces go out unframed, one send each; the close ends the body.
    static ScriptedReply untilClose(int status, std::vector<Chunk> pieces,
                                    std::string contentType = "text/event-stream");
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string path;
    Headers headers;
    std::string body;

    std::string header(const std::string& name) const;
};

// A route answers with a Response; a handler that wants chunked output or a fault returns a
// ScriptedReply instead (see StreamHandler).
using Handler = std::function<Response(const Request&)>;
using StreamHandler = std::function<ScriptedReply(const Request&)>;

// What a route takes, settled from the request line and headers before any of the body is read,
// so that a request nobody may make costs no more than its head.
struct RouteOptions {
    // The largest body the route carries, announced or chunked (then 413; 0 for a route that
    // carries none); none = the server's own limit, which also bounds every route's.
    std::optional<std::size_t> maxBodyBytes;
    // Looks at the head (method, target, headers, the pattern's captures; no body yet): an answer
    // here is the reply, and the body is never read. Credentials are checked here.
    std::function<std::optional<Response>(const Request& head)> admit;

    // A route that carries no body (a page, a catalogue, a file).
    static RouteOptions bodiless() {
        RouteOptions options;
        options.maxBodyBytes = 0;
        return options;
    }
};

// What one server accepts and how long it waits; set before start().
struct ServerLimits {
    // A request line and headers longer than this are answered 431.
    std::size_t maxHeaderBytes = 64 * 1024;
    // A body longer than this, announced or chunked, is answered 413 (a route may take less).
    std::size_t maxBodyBytes = 64 * 1024 * 1024;
    // Connections served at once. A new one beyond the bound takes the place of the connection
    // that has waited longest without delivering its request (closed unanswered), so idle
    // connections cannot shut others out; when every connection is being answered, it is
    // answered 503 and closed.
    std::size_t maxConnections = 256;
    // The time a connection has to deliver its whole request; then 408 and closed.
    std::chrono::milliseconds readTimeout{30000};
    // After an answer: how long the client may take to read it before the socket is closed.
    std::chrono::milliseconds lingerTimeout{2000};
    // Threads that serve all connections.
    unsigned threads = 4;
};

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Registers a route. The pattern is a path whose segments may be "{name}" (one segment) or,
    // as the last segment, "{name...}" (the rest of the path, possibly with slashes). Method "*"
    // matches any method. Later registrations win over earlier ones for the same request.
    void route(const std::string& method, const std::string& pattern, Handler handler,
               RouteOptions options = {});
    void streamRoute(const std::string& method, const std::string& pattern, StreamHandler handler,
                     RouteOptions options = {});

    // Replaces the limits; takes effect at the next start().
    void setLimits(const ServerLimits& limits);
    ServerLimits limits() const;

    // Binds 127.0.0.1 on the given port (0 = ephemeral) and serves on threads of its own.
    // Returns false when the port cannot be bound or no thread can be started.
    bool start(std::uint16_t port = 0);
    void stop();
    bool running() const;
    std::uint16_t port() const;
    std::string hostPort() const; // "127.0.0.1:<port>"
    std::string baseUrl() const;  // "http://127.0.0.1:<port>"

    // Scripts the next attempts at an exact request path (any method): attempt i gets
    // replies[i]; once they are used up the route's handler answers again, unless
    // repeatLast keeps the last reply for every later attempt.
    void script(const std::string& path, std::vector<ScriptedReply> replies, bool repeatLast = false);
    void clearScript(const std::string& path);
    void clearScripts();

    // Keeping a record of every request received (for tests) is off unless turned on here:
    // a server keeps nothing of a request once it is answered.
    void recordRequests(bool on = true);
    // Everything received since recording was turned on, in arrival order. Throws
    // std::logic_error when recording is off, so that a test cannot read an empty record as
    // "nothing was sent".
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

    // Connections open now, including those being refused with 503 or closed to make room.
    std::size_t openConnections() const;

private:
    struct Route;
    class Session;
    struct Io;
    class Admission;

    void accept(Io& io);
    // The route for the request's method and path (its captures put into the request's params),
    // or null. Whether a test script answers the path instead.
    std::shared_ptr<const Route> findRoute(Request& request) const;
    bool scripted(const std::string& path) const;
    // Records the request when recording is on; then the next scripted reply for its path.
    void record(const Request& request);
    std::optional<ScriptedReply> takeScripted(const Request& request);
    ScriptedReply runHandler(const Route* route, Request& request);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Route>> routes_;
    struct Script {
        std::vector<ScriptedReply> replies;
        std::size_t next = 0;
        bool repeatLast = false;
    };
    std::map<std::string, Script> scripts_;
    bool recording_ = false;
    std::vector<RecordedRequest> received_;
    ServerLimits limits_;
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> open_{0};    // connections being served (or closing)
    std::atomic<std::size_t> refused_{0}; // connections being answered 503
    std::unique_ptr<Io> io_;              // set while running
};

} // namespace solvane::local_backend
