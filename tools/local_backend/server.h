#pragma once
// A small HTTP/1.1 server on loopback for local runs and in-process tests.
//
// It is written on plain sockets rather than on a general HTTP library because tests need
// control over the bytes on the wire: chunks that leave in exactly the scripted pieces, a
// connection that stalls without answering, a connection dropped before or during a response,
// and no transparent compression. Every connection is answered once and then closed.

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
    // Called on the connection's thread once the whole reply has been handed to the socket
    // (benchmarks time an answer from its last byte).
    std::function<void()> afterLastByte;

    static ScriptedReply respond(int status, std::string body, std::string contentType = "application/json");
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

class Server {
public:
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Registers a route. The pattern is a path whose segments may be "{name}" (one segment) or,
    // as the last segment, "{name...}" (the rest of the path, possibly with slashes). Method "*"
    // matches any method. Later registrations win over earlier ones for the same request.
    void route(const std::string& method, const std::string& pattern, Handler handler);
    void streamRoute(const std::string& method, const std::string& pattern, StreamHandler handler);

    // Binds 127.0.0.1 on the given port (0 = ephemeral) and serves on a thread of its own.
    // Returns false when the port cannot be bound.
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

    // Everything received, in arrival order.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();

private:
    struct Route;
    struct Connection;
    void acceptLoop();
    void serveConnection(int fd);
    std::optional<ScriptedReply> takeScripted(const Request& request);
    ScriptedReply runHandler(Request& request);
    bool waitInterruptible(int fd, std::chrono::milliseconds duration, bool untilPeerCloses);
    void reapFinished();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Route>> routes_;
    struct Script {
        std::vector<ScriptedReply> replies;
        std::size_t next = 0;
        bool repeatLast = false;
    };
    std::map<std::string, Script> scripts_;
    std::vector<RecordedRequest> received_;
    std::vector<std::unique_ptr<Connection>> connections_;
    int listenFd_ = -1;
    int wakeRead_ = -1; // a byte written to the wake pipe ends every wait of a stopping server
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    bool stopping_ = false;
    std::thread acceptThread_;
};

} // namespace solvane::local_backend
