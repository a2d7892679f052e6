#include "server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace solvane::local_backend {

namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t kMaxBodyBytes = 64 * 1024 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

std::string headerValue(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sendAll(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string toHex(std::size_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

} // namespace

// ---- Request / Response / ScriptedReply -------------------------------------------------------

std::string Request::header(const std::string& name) const {
    return headerValue(headers, name);
}

bool Request::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

std::optional<std::string> Request::queryParam(const std::string& name) const {
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto amp = query.find('&', start);
        const auto part = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        const auto eq = part.find('=');
        const auto key = percentDecode(part.substr(0, eq), true);
        if (key == name) {
            return eq == std::string::npos ? std::string() : percentDecode(part.substr(eq + 1), true);
        }
        if (amp == std::string::npos) {
            break;
        }
        start = amp + 1;
    }
    return std::nullopt;
}

std::string Request::bearerToken() const {
    const auto value = trim(header("Authorization"));
    if (value.size() > 7 && equalsIgnoreCase(value.substr(0, 7), "bearer ")) {
        return trim(value.substr(7));
    }
    return {};
}

std::string RecordedRequest::header(const std::string& name) const {
    return headerValue(headers, name);
}

Response Response::json(int status, const nlohmann::ordered_json& value) {
    return Response{status, {{"Content-Type", "application/json; charset=utf-8"}}, value.dump()};
}

Response Response::text(int status, std::string body, std::string contentType) {
    return Response{status, {{"Content-Type", std::move(contentType)}}, std::move(body)};
}

ScriptedReply ScriptedReply::respond(int status, std::string body, std::string contentType) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = {{"Content-Type", std::move(contentType)}};
    return reply;
}

ScriptedReply ScriptedReply::json(int status, const nlohmann::ordered_json& value) {
    return respond(status, value.dump(), "application/json; charset=utf-8");
}

ScriptedReply ScriptedReply::stall() {
    ScriptedReply reply;
    reply.kind = Kind::Stall;
    return reply;
}

ScriptedReply ScriptedReply::drop() {
    ScriptedReply reply;
    reply.kind = Kind::Drop;
    return reply;
}

ScriptedReply ScriptedReply::useHandler(std::chrono::milliseconds delay) {
    ScriptedReply reply;
    reply.kind = Kind::UseHandler;
    reply.delay = delay;
    return reply;
}

ScriptedReply ScriptedReply::chunked(int status, std::vector<Chunk> chunks, std::string contentType) {
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", std::move(contentType)}};
    reply.chunks = std::move(chunks);
    return reply;
}

std::vector<Chunk> piecesOf(const std::string& bytes, std::size_t size) {
    std::vector<Chunk> pieces;
    const std::size_t step = size == 0 ? std::max<std::size_t>(bytes.size(), 1) : size;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        pieces.push_back(Chunk{bytes.substr(at, step), {}});
    }
    return pieces;
}

ScriptedReply ScriptedReply::untilClose(int status, std::vector<Chunk> pieces, std::string contentType) {
    ScriptedReply reply = chunked(status, std::move(pieces), std::move(contentType));
    reply.bodyEndsWithClose = true;
    return reply;
}

// ---- Server --------------------------------------------------------------------------------

struct Server::Route {
    std::string method;
    std::vector<std::string> segments;
    StreamHandler handler;

    bool match(const std::string& requestMethod, const std::vector<std::string>& parts,
               std::map<std::string, std::string>& params) const {
        if (method != "*" && method != requestMethod) {
            return false;
        }
        std::map<std::string, std::string> found;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto& seg = segments[i];
            const bool capture = seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
            if (capture && seg.size() > 5 && seg.compare(seg.size() - 4, 4, "...}") == 0) {
                if (i != segments.size() - 1 || parts.size() <= i) {
                    return false;
                }
                std::string rest;
                for (std::size_t j = i; j < parts.size(); ++j) {
                    rest += (j == i ? "" : "/") + parts[j];
                }
                found[seg.substr(1, seg.size() - 5)] = rest;
                params = std::move(found);
                return true;
            }
            if (i >= parts.size()) {
                return false;
            }
            if (capture) {
                found[seg.substr(1, seg.size() - 2)] = parts[i];
            } else if (seg != parts[i]) {
                return false;
            }
        }
        if (parts.size() != segments.size()) {
            return false;
        }
        params = std::move(found);
        return true;
    }
};

struct Server::Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
};

Server::Server() = default;

Server::~Server() {
    stop();
}

void Server::route(const std::string& method, const std::string& pattern, Handler handler) {
    streamRoute(method, pattern, [handler = std::move(handler)](const Request& request) {
        auto response = handler(request);
        ScriptedReply reply;
        reply.status = response.status;
        reply.headers = std::move(response.headers);
        reply.body = std::move(response.body);
        return reply;
    });
}

void Server::streamRoute(const std::string& method, const std::string& pattern, StreamHandler handler) {
    auto entry = std::make_shared<Route>();
    entry->method = method;
    entry->segments = splitPath(pattern);
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    routes_.push_back(std::move(entry));
}

bool Server::start(std::uint16_t port) {
    if (running()) {
        return true;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::close(fd);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
        listenFd_ = fd;
        port_ = ntohs(address.sin_port);
        stopping_ = false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void Server::stop() {
    {
        std::lock_guard lock(mutex_);
        if (listenFd_ < 0) {
            return;
        }
        stopping_ = true;
    }
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        if (connection->thread.joinable()) {
            connection->thread.join();
        }
    }
    {
        std::lock_guard lock(mutex_);
        ::close(listenFd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
        listenFd_ = wakeRead_ = wakeWrite_ = -1;
        port_ = 0;
    }
}

bool Server::running() const {
    std::lock_guard lock(mutex_);
    return listenFd_ >= 0 && !stopping_;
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

void Server::script(const std::string& path, std::vector<ScriptedReply> replies, bool repeatLast) {
    std::lock_guard lock(mutex_);
    scripts_[path] = Script{std::move(replies), 0, repeatLast};
}

void Server::clearScript(const std::string& path) {
    std::lock_guard lock(mutex_);
    scripts_.erase(path);
}

void Server::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<RecordedRequest> Server::requestsTo(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> matching;
    std::copy_if(received_.begin(), received_.end(), std::back_inserter(matching),
                 [&](const RecordedRequest& r) { return r.path == path; });
    return matching;
}

void Server::clearRequests() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

void Server::reapFinished() {
    std::vector<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(mutex_);
        auto it = std::partition(connections_.begin(), connections_.end(),
                                 [](const auto& c) { return !c->finished.load(); });
        std::move(it, connections_.end(), std::back_inserter(done));
        connections_.erase(it, connections_.end());
    }
    for (auto& connection : done) {
        connection->thread.join();
    }
}

void Server::acceptLoop() {
    const int wakeFd = wakeRead_;
    int listenFd;
    {
        std::lock_guard lock(mutex_);
        listenFd = listenFd_;
    }
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        reapFinished();
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->fd = client;
        auto* raw = connection.get();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(client);
                return;
            }
            connections_.push_back(std::move(connection));
        }
        raw->thread = std::thread([this, raw] {
            serveConnection(raw->fd);
            raw->finished = true;
        });
    }
}

// Waits for the duration, or, with untilPeerCloses, until the client hangs up. Returns false
// when the server is stopping or the client went away (the caller then gives up the reply).
bool Server::waitInterruptible(int fd, std::chrono::milliseconds duration, bool untilPeerCloses) {
    const int wakeFd = wakeRead_;
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        int timeout = -1;
        if (!untilPeerCloses) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return true;
            }
            timeout = static_cast<int>(left.count());
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (fds[1].revents != 0) {
            return false;
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            return false;
        }
        if (fds[0].revents & POLLIN) {
            char scratch[4096];
            const auto n = ::recv(fd, scratch, sizeof scratch, 0);
            if (n <= 0) {
                return false; // the client closed its side
            }
        }
    }
}

namespace {

// Reads one request from the socket; false when the client sent nothing usable.
bool readRequest(int fd, int wakeFd, Request& request) {
    std::string buffer;
    char chunk[8192];
    auto readMore = [&]() -> bool {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0 || fds[1].revents != 0) {
                return false;
            }
            break;
        }
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };

    std::size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHeaderBytes || !readMore()) {
            return false;
        }
    }
    const std::string head = buffer.substr(0, headerEnd);
    std::string rest = buffer.substr(headerEnd + 4);

    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string::npos || lastSpace == firstSpace) {
        return false;
    }
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const auto question = request.target.find('?');
    request.path = percentDecode(request.target.substr(0, question), false);
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);

    while (lineEnd != std::string::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const auto line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
    }

    buffer = std::move(rest);
    if (equalsIgnoreCase(request.header("Transfer-Encoding"), "chunked")) {
        std::string body;
        for (;;) {
            std::size_t sizeEnd;
            while ((sizeEnd = buffer.find("\r\n")) == std::string::npos) {
                if (!readMore()) {
                    return false;
                }
            }
            const auto size = std::strtoull(buffer.substr(0, sizeEnd).c_str(), nullptr, 16);
            if (size > kMaxBodyBytes) {
                return false;
            }
            while (buffer.size() < sizeEnd + 2 + size + 2) {
                if (!readMore()) {
                    return false;
                }
            }
            body.append(buffer, sizeEnd + 2, size);
            buffer.erase(0, sizeEnd + 2 + size + 2);
            if (size == 0) {
                break;
            }
        }
        request.body = std::move(body);
        return true;
    }
    const auto lengthText = request.header("Content-Length");
    const auto length = lengthText.empty() ? 0ULL : std::strtoull(lengthText.c_str(), nullptr, 10);
    if (length > kMaxBodyBytes) {
        return false;
    }
    while (buffer.size() < length) {
        if (!readMore()) {
            return false;
        }
    }
    request.body = buffer.substr(0, length);
    return true;
}

} // namespace

std::optional<ScriptedReply> Server::takeScripted(const Request& request) {
    std::lock_guard lock(mutex_);
    received_.push_back(
        RecordedRequest{request.method, request.target, request.path, request.headers, request.body});
    const auto it = scripts_.find(request.path);
    if (it == scripts_.end() || it->second.replies.empty()) {
        return std::nullopt;
    }
    auto& entry = it->second;
    if (entry.next < entry.replies.size()) {
        return entry.replies[entry.next++];
    }
    if (entry.repeatLast) {
        return entry.replies.back();
    }
    return std::nullopt;
}

ScriptedReply Server::runHandler(Request& request) {
    StreamHandler handler;
    {
        std::lock_guard lock(mutex_);
        const auto parts = splitPath(request.path);
        for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
            std::map<std::string, std::string> params;
            if ((*route)->match(request.method, parts, params)) {
                request.params = std::move(params);
                handler = (*route)->handler;
                break;
            }
        }
    }
    if (!handler) {
        return ScriptedReply::json(404, {{"error",
                                          {{"code", 404},
                                           {"message", "No route for " + request.method + " " + request.path},
                                           {"status", "NOT_FOUND"}}}});
    }
    try {
        return handler(request);
    } catch (const std::exception& error) {
        return ScriptedReply::json(
            500, {{"error", {{"code", 500}, {"message", error.what()}, {"status", "INTERNAL"}}}});
    }
}

void Server::serveConnection(int fd) {
    const int wakeFd = wakeRead_;
    Request request;
    if (!readRequest(fd, wakeFd, request)) {
        ::close(fd);
        return;
    }
    const auto scripted = takeScripted(request);
    // A scripted delay comes before the handler runs, so that the answer reflects the state at
    // the moment it is sent.
    if (scripted && scripted->delay.count() > 0 && !waitInterruptible(fd, scripted->delay, false)) {
        ::close(fd);
        return;
    }
    ScriptedReply reply =
        scripted && scripted->kind != ScriptedReply::Kind::UseHandler ? *scripted : runHandler(request);

    switch (reply.kind) {
    case ScriptedReply::Kind::Stall:
        waitInterruptible(fd, {}, true);
        ::close(fd);
        return;
    case ScriptedReply::Kind::Drop:
        ::close(fd);
        return;
    default:
        break;
    }

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n";
    if (reply.chunks) {
        const bool framed = !reply.bodyEndsWithClose;
        head += framed ? "Transfer-Encoding: chunked\r\n\r\n" : "\r\n";
        if (!sendAll(fd, head)) {
            ::close(fd);
            return;
        }
        for (const auto& piece : *reply.chunks) {
            if (piece.delayBefore.count() > 0 && !waitInterruptible(fd, piece.delayBefore, false)) {
                ::close(fd);
                return;
            }
            if (piece.bytes.empty()) {
                continue; // an empty chunk would end the body
            }
            const std::string bytes =
                framed ? toHex(piece.bytes.size()) + "\r\n" + piece.bytes + "\r\n" : piece.bytes;
            if (!sendAll(fd, bytes)) {
                ::close(fd);
                return;
            }
        }
        if (framed && !reply.dropAfterChunks) {
            sendAll(fd, "0\r\n\r\n");
        }
    } else {
        head += "Content-Length: " + std::to_string(reply.declaredLength.value_or(reply.body.size())) +
                "\r\n\r\n";
        sendAll(fd, head + reply.body);
    }
    if (reply.afterLastByte) {
        reply.afterLastByte();
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes away.
    waitInterruptible(fd, std::chrono::milliseconds(2000), false);
    ::close(fd);
}

} // namespace solvane::local_backend
