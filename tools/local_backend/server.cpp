#include "server.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

namespace solvane::local_backend {

namespace {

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

namespace {
// JSON text of an answer. Bytes that are not UTF-8 (an address echoed in a message) become U+FFFD
// rather than make the answer fail.
std::string answerText(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
} // namespace

Response Response::json(int status, const nlohmann::ordered_json& value) {
    return Response{status, {{"Content-Type", "application/json; charset=utf-8"}}, answerText(value)};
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
    return respond(status, answerText(value), "application/json; charset=utf-8");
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

// ---- Serving ---------------------------------------------------------------------------------

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

struct Server::Io {
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
    tcp::acceptor acceptor{context};
    asio::steady_timer acceptPause{context};
    std::vector<std::thread> threads;
    ServerLimits limits;
};

namespace {

std::string statusLine(int status) {
    const auto phrase = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
    std::string reason(phrase.data(), phrase.size());
    if (reason.empty() || reason.front() == '<') {
        reason = "Status"; // a code without a registered phrase
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

// A complete answer of the server itself (not of a route), in the error form Google's APIs use.
std::string errorAnswer(int status, const std::string& rpcStatus, const std::string& message) {
    const std::string body =
        nlohmann::ordered_json{{"error", {{"code", status}, {"message", message}, {"status", rpcStatus}}}}
            .dump();
    return statusLine(status) +
           "Content-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// One connection: reads one request within the read time-out, answers it (or the scripted
// fault), lets the client read the answer, closes. Every step is asynchronous on the
// connection's strand, so waiting costs no thread. While a reply waits (a delay, a stall, the
// linger after the answer) a read watches for the client going away and discards anything else
// it sends.
class Server::Session : public std::enable_shared_from_this<Session> {
public:
    Session(Server& server, tcp::socket socket, const ServerLimits& limits, bool refused)
        : server_(server)
        , socket_(std::move(socket))
        , timer_(socket_.get_executor())
        , deadline_(socket_.get_executor())
        , limits_(limits)
        , refused_(refused) {
        ++(refused_ ? server_.refused_ : server_.open_);
    }
    ~Session() { --(refused_ ? server_.refused_ : server_.open_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start() {
        ErrorCode ignored;
        socket_.set_option(tcp::no_delay(true), ignored); // each chunk leaves with its own send
        if (refused_) {
            answerThenClose(errorAnswer(503, "UNAVAILABLE", "Too many connections; try again later."));
            return;
        }
        parser_.header_limit(
            static_cast<std::uint32_t>(std::min<std::size_t>(limits_.maxHeaderBytes, UINT32_MAX)));
        parser_.body_limit(static_cast<std::uint64_t>(limits_.maxBodyBytes));
        deadline_.expires_after(limits_.readTimeout);
        deadline_.async_wait([self = shared_from_this()](ErrorCode ec) {
            if (!ec && !self->requestRead_) {
                self->timedOut_ = true;
                ErrorCode cancelled;
                self->socket_.cancel(cancelled); // the pending read ends with operation_aborted
            }
        });
        http::async_read_header(
            socket_, buffer_, parser_,
            [self = shared_from_this()](ErrorCode ec, std::size_t) { self->onHeader(ec); });
    }

private:
    void onHeader(ErrorCode ec) {
        if (ec) {
            readFailed(ec);
            return;
        }
        const auto expect = parser_.get()[http::field::expect];
        if (!parser_.is_done() && beast::iequals(expect, "100-continue")) {
            out_ = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(socket_, asio::buffer(out_),
                              [self = shared_from_this()](ErrorCode written, std::size_t) {
                                  if (written) {
                                      self->close();
                                      return;
                                  }
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_.is_done()) {
            onRequest();
            return;
        }
        http::async_read(socket_, buffer_, parser_, [self = shared_from_this()](ErrorCode ec, std::size_t) {
            if (ec) {
                self->readFailed(ec);
                return;
            }
            self->onRequest();
        });
    }

    // The request could not be read whole: say why when there is someone to tell.
    void readFailed(ErrorCode ec) {
        if (timedOut_) {
            answerThenClose(errorAnswer(408, "DEADLINE_EXCEEDED", "The request did not arrive in time."));
        } else if (ec == http::error::body_limit) {
            answerThenClose(errorAnswer(413, "INVALID_ARGUMENT",
                                        "The request body is larger than " +
                                            std::to_string(limits_.maxBodyBytes) + " bytes."));
        } else if (ec == http::error::header_limit) {
            answerThenClose(errorAnswer(431, "INVALID_ARGUMENT", "The request's headers are too large."));
        } else if (ec == http::error::end_of_stream ||
                   ec.category() != http::make_error_code(http::error::bad_target).category()) {
            close(); // the client went away before sending a request, or the socket failed
        } else {
            answerThenClose(errorAnswer(400, "INVALID_ARGUMENT", "Malformed HTTP request."));
        }
    }

    void onRequest() {
        requestRead_ = true;
        deadline_.cancel();
        auto message = parser_.release();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        const auto question = request.target.find('?');
        request.path = percentDecode(request.target.substr(0, question), false);
        request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
        for (const auto& field : message) {
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = std::move(message.body());
        message = {};
        buffer_ = beast::flat_buffer();
        watchPeer();
        scripted_ = server_.takeScripted(request);
        request_ = std::move(request);
        // A scripted delay comes before the handler runs, so that the answer reflects the state
        // at the moment it is sent.
        if (scripted_ && scripted_->delay.count() > 0) {
            wait(scripted_->delay, [](Session& self) { self.answer(); });
            return;
        }
        answer();
    }

    void answer() {
        reply_ = scripted_ && scripted_->kind != ScriptedReply::Kind::UseHandler
                     ? std::move(*scripted_)
                     : server_.runHandler(request_);
        scripted_.reset();
        request_ = Request(); // nothing of the request is kept once the answer is made
        switch (reply_.kind) {
        case ScriptedReply::Kind::Stall:
            stalling_ = true; // until the client or the server goes away
            if (peerGone_) {
                close();
            }
            return;
        case ScriptedReply::Kind::Drop:
            close();
            return;
        default:
            break;
        }
        std::string head = statusLine(reply_.status);
        for (const auto& [name, value] : reply_.headers) {
            head += name + ": " + value + "\r\n";
        }
        head += "Connection: close\r\n";
        if (reply_.chunks) {
            head += reply_.bodyEndsWithClose ? "\r\n" : "Transfer-Encoding: chunked\r\n\r\n";
            write(std::move(head), [](Session& self) { self.nextChunk(0); });
            return;
        }
        head += "Content-Length: " + std::to_string(reply_.declaredLength.value_or(reply_.body.size())) +
                "\r\n\r\n";
        write(head + reply_.body, [](Session& self) { self.finish(); });
    }

    void nextChunk(std::size_t index) {
        const auto& chunks = *reply_.chunks;
        const bool framed = !reply_.bodyEndsWithClose;
        if (index == chunks.size()) {
            if (framed && !reply_.dropAfterChunks) {
                write("0\r\n\r\n", [](Session& self) { self.finish(); });
            } else {
                finish();
            }
            return;
        }
        const auto send = [index, framed](Session& session) {
            const std::string& bytes = (*session.reply_.chunks)[index].bytes;
            if (bytes.empty()) { // an empty chunk would end the body
                session.nextChunk(index + 1);
                return;
            }
            session.write(framed ? toHex(bytes.size()) + "\r\n" + bytes + "\r\n" : bytes,
                          [index](Session& self) { self.nextChunk(index + 1); });
        };
        if (chunks[index].delayBefore.count() > 0) {
            wait(chunks[index].delayBefore, send);
        } else {
            send(*this);
        }
    }

    // The whole answer is with the socket: let the client read it, then close.
    void finish() {
        if (reply_.afterLastByte) {
            reply_.afterLastByte();
        }
        reply_ = ScriptedReply();
        linger();
    }

    void write(std::string bytes, std::function<void(Session&)> then) {
        out_ = std::move(bytes);
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this(), then = std::move(then)](ErrorCode ec, std::size_t) {
                              if (ec || self->closed_) {
                                  self->close();
                                  return;
                              }
                              then(*self);
                          });
    }

    // Waits for the duration; gives up the reply when the client goes away meanwhile.
    void wait(std::chrono::milliseconds duration, std::function<void(Session&)> then) {
        if (peerGone_) {
            close();
            return;
        }
        timer_.expires_after(duration);
        timer_.async_wait([self = shared_from_this(), then = std::move(then)](ErrorCode ec) {
            if (ec || self->peerGone_ || self->closed_) {
                self->close();
                return;
            }
            then(*self);
        });
    }

    // Reads and drops whatever else the client sends, to notice when it hangs up.
    void watchPeer() {
        if (watching_) {
            return;
        }
        watching_ = true;
        socket_.async_read_some(asio::buffer(scratch_),
                                [self = shared_from_this()](ErrorCode ec, std::size_t) {
                                    self->watching_ = false;
                                    if (!ec && !self->closed_) {
                                        self->watchPeer();
                                        return;
                                    }
                                    self->peerGone_ = true;
                                    self->timer_.cancel(); // ends a delay or the linger
                                    if (self->stalling_) {
                                        self->close();
                                    }
                                });
    }

    void linger() {
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        if (peerGone_) {
            close();
            return;
        }
        watchPeer();
        timer_.expires_after(limits_.lingerTimeout);
        timer_.async_wait([self = shared_from_this()](ErrorCode) { self->close(); });
    }

    // Answers without a request (a refusal, or a request that could not be read), then closes.
    void answerThenClose(std::string answer) {
        deadline_.cancel();
        requestRead_ = true;
        watchPeer(); // what the client still sends is read and dropped, so it sees the answer
        write(std::move(answer), [](Session& self) { self.linger(); });
    }

    void close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        ErrorCode ignored;
        timer_.cancel();
        deadline_.cancel();
        socket_.close(ignored);
    }

    Server& server_;
    tcp::socket socket_;
    asio::steady_timer timer_;    // delays and the linger
    asio::steady_timer deadline_; // the read time-out
    ServerLimits limits_;
    bool refused_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    Request request_;
    std::optional<ScriptedReply> scripted_;
    ScriptedReply reply_;
    std::string out_;
    std::array<char, 16 * 1024> scratch_{};
    bool requestRead_ = false;
    bool timedOut_ = false;
    bool watching_ = false;
    bool peerGone_ = false;
    bool stalling_ = false;
    bool closed_ = false;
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
    auto io = std::make_unique<Io>();
    io->limits = limits();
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
        // Past the bound a connection is told to come back later; past four times the bound it
        // is closed at once, since even telling costs a socket for a while.
        const bool refuse = open_.load() >= io.limits.maxConnections;
        if (!refuse || refused_.load() < 4 * io.limits.maxConnections) {
            try {
                std::make_shared<Session>(*this, std::move(socket), io.limits, refuse)->start();
            } catch (const std::exception&) {
                // Out of memory for this connection: it is closed, the server goes on.
            }
        }
        accept(io);
    });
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

void Server::recordRequests(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    if (!on) {
        received_.clear();
    }
}

std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(mutex_);
    if (!recording_) {
        throw std::logic_error("requests are recorded only after recordRequests()");
    }
    return received_;
}

std::vector<RecordedRequest> Server::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

void Server::clearRequests() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

std::optional<ScriptedReply> Server::takeScripted(const Request& request) {
    std::lock_guard lock(mutex_);
    if (recording_) {
        received_.push_back(
            RecordedRequest{request.method, request.target, request.path, request.headers, request.body});
    }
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

} // namespace solvane::local_backend
