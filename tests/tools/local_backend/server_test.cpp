/*
 * Drives the local backend's Server over bare loopback sockets and checks byte for byte what
 * scripted replies put on the wire: chunked bodies with delays, a set status, a dropped
 * connection, a stall, and a hand-off to a route handler. Each test starts its own Server, scripts
 * a path once start() has succeeded, and talks to it through RawClient. RawClient reads until the
 * server closes or stays quiet. The tests also check the server's record of requests and that
 * stop() ends a request still pending.
 */
#include <chrono>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "server.h"

using namespace solvane::local_backend;
using namespace std::chrono_literals;

namespace {

// A bare client, so the test sees exactly what went over the wire.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void send(const std::string& data) {
        // One send call must write the whole request; an ASSERT here records the failure and
        // returns only from this helper, not from the test.
        ASSERT_EQ(::send(fd_, data.data(), data.size(), 0), ssize_t(data.size()));
    }
    // Bytes available within the timeout; empty on timeout, "<closed>" when the server closed.
    std::string readSome(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout or poll error gives the empty text; a readable socket whose recv returns 0 or
        // less means the peer closed, reported as "<closed>".
        if (::poll(&p, 1, int(timeout.count())) <= 0) {
            return {};
        }
        char buffer[4096];
        const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n <= 0 ? std::string("<closed>") : std::string(buffer, std::size_t(n));
    }
    std::string readAll() {
        std::string all;
        for (;;) {
            // Stops at the first close or after 2 s without data, so a connection dropped without
            // an answer reads as "".
            auto part = readSome(2000ms);
            if (part.empty() || part == "<closed>") {
                return all;
            }
            all += part;
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// X-Probe lets the record test check that headers are kept and found by a lower-case name; there
// is no Connection header.
std::string postRequest(const std::string& path, const std::string& body) {
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Probe: yes\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

} // namespace

TEST(LocalBackendServer, ChunksLeaveWithTheScriptedBoundariesAndDelays) {
    Server server;
    ASSERT_TRUE(server.start());
    // One chunked 200 reply: the 11-byte first chunk goes at once, the 4-byte second one 150 ms
    // later.
    server.script("/stream", {ScriptedReply::chunked(200, {{"data: {\"a\":", 0ms}, {"1}\n\n", 150ms}})});

    RawClient client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(postRequest("/stream", "{}"));
    std::string first;
    // Reads can split anywhere, so keep reading until the head has ended and the first chunk's
    // data has arrived.
    while (first.find("\r\n\r\n") == std::string::npos || first.find("a\":\r\n") == std::string::npos) {
        const auto part = client.readSome(1000ms);
        ASSERT_FALSE(part.empty() || part == "<closed>") << first;
        first += part;
    }
    const auto headEnd = first.find("\r\n\r\n");
    // 11 bytes is hex "b", so the body so far is exactly that size line, the chunk, and its CRLF.
    EXPECT_EQ(first.substr(headEnd + 4), "b\r\ndata: {\"a\":\r\n");
    EXPECT_NE(first.find("Transfer-Encoding: chunked"), std::string::npos);
    // The second chunk is held back by its delay.
    EXPECT_EQ(client.readSome(50ms), "");
    // The 4-byte second chunk, then the zero-size chunk that ends the body, then the server
    // closes.
    EXPECT_EQ(client.readAll(), "4\r\n1}\n\n\r\n0\r\n\r\n");
}

TEST(LocalBackendServer, SequencePerAttemptRecordsAndFaults) {
    Server server;
    server.route("POST", "/fn/{name}", [](const Request& r) {
        return Response::json(200, {{"name", r.params.at("name")}, {"body", r.body}});
    });
    // Turned on before start, so every request that reaches the server is recorded.
    server.recordRequests();
    ASSERT_TRUE(server.start());
    // Replies are taken one per attempt in this order: a 503 with body "busy", a connection closed
    // with no answer, then the route handler after 10 ms.
    server.script("/fn/a", {ScriptedReply::respond(503, "busy", "text/plain"), ScriptedReply::drop(),
                            ScriptedReply::useHandler(10ms)});

    auto exchange = [&](const std::string& path) {
        RawClient client(server.port());
        client.send(postRequest(path, "{\"x\":1}"));
        return client.readAll();
    };
    const auto first = exchange("/fn/a");
    EXPECT_EQ(first.substr(0, 12), "HTTP/1.1 503");
    EXPECT_EQ(first.substr(first.size() - 4), "busy");
    // The dropped attempt sends no bytes at all.
    EXPECT_EQ(exchange("/fn/a"), "");
    const auto third = exchange("/fn/a");
    EXPECT_NE(third.find(R"({"name":"a","body":"{\"x\":1}"})"), std::string::npos) << third;
    // A path with neither a route nor a script is answered 404.
    EXPECT_NE(exchange("/nowhere").find("HTTP/1.1 404"), std::string::npos);

    const auto seen = server.requestsTo("/fn/a");
    // All three attempts at /fn/a are recorded, the dropped one too; the total of 4 adds the
    // /nowhere request.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("x-probe"), "yes");
    EXPECT_EQ(seen[2].body, "{\"x\":1}");
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST(LocalBackendServer, StalledRequestEndsWhenTheServerStops) {
    Server server;
    ASSERT_TRUE(server.start());
    // A stalled reply never answers, which leaves the connection open until the server stops.
    server.script("/slow", {ScriptedReply::stall()});
    RawClient client(server.port());
    client.send(postRequest("/slow", ""));
    EXPECT_EQ(client.readSome(100ms), "");
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    // stop() must not wait for the stalled request, and it must close that client's connection.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(client.readSome(1000ms), "<closed>");
}
