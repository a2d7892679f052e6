// One connection's exchange (see server_internal.h): the head of one request, what its route
// allows before the body (credentials, the body's limit), the body, the answer written as the
// route or a test's script gives it, and the linger while the client reads it.

#include <algorithm>
#include <cctype>
#include <string_view>

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

#include "server_internal.h"

namespace solvane::local_backend {

using namespace server_detail;

namespace {

std::string toHex(std::size_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lower(std::string(text.substr(0, prefix.size()))) == prefix;
}

// The path and query of a request target. The origin form ("/path?query") is what clients send;
// the absolute form ("http://host/path?query") is what they send to a proxy, and a server must
// take it too. Anything else (the authority form of CONNECT, "*", a bare word) names no resource
// here.
std::optional<std::string> originForm(std::string_view target) {
    if (!target.empty() && target.front() == '/') {
        return std::string(target);
    }
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (startsWithIgnoringCase(target, scheme)) {
            const auto rest = target.substr(scheme.size());
            const auto pathStart = rest.find_first_of("/?");
            if (pathStart == 0 || rest.empty()) {
                return std::nullopt; // no authority
            }
            if (pathStart == std::string_view::npos) {
                return std::string("/");
            }
            const auto pathAndQuery = rest.substr(pathStart);
            return pathAndQuery.front() == '?' ? "/" + std::string(pathAndQuery) : std::string(pathAndQuery);
        }
    }
    return std::nullopt;
}

// The codings of every Transfer-Encoding field, in order, lower-cased.
std::vector<std::string> transferCodings(const http::request_parser<http::string_body>::value_type& head) {
    std::vector<std::string> codings;
    for (const auto& field : head) {
        if (field.name() != http::field::transfer_encoding) {
            continue;
        }
        const std::string value(field.value());
        std::size_t start = 0;
        while (start <= value.size()) {
            const auto comma = std::min(value.find(',', start), value.size());
            // A coding's parameters (";q=…") are not part of its name.
            std::string coding = trim(value.substr(start, comma - start));
            coding = trim(coding.substr(0, coding.find(';')));
            if (!coding.empty()) {
                codings.push_back(lower(coding));
            }
            start = comma + 1;
        }
    }
    return codings;
}

// The server's answer when the body's framing cannot be read: a request whose last coding is not
// chunked has a body whose end nobody can tell (400, as HTTP/1.1 requires), and a coding other
// than chunked is one this server does not decode (501).
std::optional<std::string> framingRefusal(const std::vector<std::string>& codings) {
    if (codings.empty()) {
        return std::nullopt;
    }
    const auto chunked = std::count(codings.begin(), codings.end(), "chunked");
    if (codings.back() != "chunked" || chunked > 1) {
        return errorAnswer(400, "INVALID_ARGUMENT",
                           "The request's Transfer-Encoding does not end with one \"chunked\", so its body "
                           "cannot be framed.");
    }
    if (codings.size() > 1) {
        return errorAnswer(501, "UNIMPLEMENTED", "Only the chunked transfer coding is understood here.");
    }
    return std::nullopt;
}

} // namespace

Server::Session::Session(Server& server, tcp::socket socket, Io& io)
    : server_(server)
    , io_(io)
    , socket_(std::move(socket))
    , timer_(socket_.get_executor())
    , deadline_(socket_.get_executor())
    , limits_(io.limits) {
    ++server_.open_;
}

Server::Session::~Session() {
    io_.admission.leave(*this);
    --(refused_ ? server_.refused_ : server_.open_);
}

void Server::Session::refuse() {
    --server_.open_;
    ++server_.refused_;
    refused_ = true;
    ErrorCode ignored;
    socket_.set_option(tcp::no_delay(true), ignored);
    answerThenClose(errorAnswer(503, "UNAVAILABLE", "Too many connections; try again later."));
}

void Server::Session::makeRoom() {
    if (requestRead_ || closed_) {
        return; // its request came in meanwhile: it is being answered
    }
    close();
}

void Server::Session::start() {
    ErrorCode ignored;
    socket_.set_option(tcp::no_delay(true), ignored); // each chunk leaves with its own send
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
    http::async_read_header(socket_, buffer_, parser_,
                            [self = shared_from_this()](ErrorCode ec, std::size_t) { self->onHeader(ec); });
}

void Server::Session::onHeader(ErrorCode ec) {
    if (closed_) {
        return;
    }
    if (ec) {
        readFailed(ec);
        return;
    }
    const auto& head = parser_.get();
    if (auto refusal = framingRefusal(transferCodings(head))) {
        answerThenClose(std::move(*refusal));
        return;
    }
    Request request;
    request.method = std::string(head.method_string());
    const auto target = originForm(std::string_view(head.target().data(), head.target().size()));
    if (!target) {
        answerThenClose(errorAnswer(400, "INVALID_ARGUMENT", "The request's target names no resource here."));
        return;
    }
    request.target = *target;
    const auto question = request.target.find('?');
    request.path = percentDecode(request.target.substr(0, question), false);
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    for (const auto& field : head) {
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    request_ = std::move(request);

    // A path a test scripts is answered as scripted, whatever its route would check.
    bodyLimit_ = limits_.maxBodyBytes;
    if (!server_.scripted(request_.path)) {
        route_ = server_.findRoute(request_);
        if (!route_) {
            answerEarly(server_.runHandler(nullptr, request_));
            return;
        }
        if (route_->options.admit) {
            std::optional<Response> refusal;
            try {
                refusal = route_->options.admit(request_);
            } catch (const std::exception& error) {
                refusal = Response::json(
                    500, {{"error", {{"code", 500}, {"message", error.what()}, {"status", "INTERNAL"}}}});
            }
            if (refusal) {
                answerEarly(ScriptedReply::from(std::move(*refusal)));
                return;
            }
        }
        if (route_->options.maxBodyBytes) {
            bodyLimit_ = std::min(bodyLimit_, *route_->options.maxBodyBytes);
        }
    }
    const auto announced = parser_.content_length();
    if (announced && *announced > bodyLimit_) {
        tooLarge();
        return;
    }
    // No body byte has been parsed yet: the route's limit holds for a chunked body too.
    parser_.body_limit(static_cast<std::uint64_t>(bodyLimit_));

    const auto expect = head[http::field::expect];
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

void Server::Session::readBody() {
    if (parser_.is_done()) {
        onRequest();
        return;
    }
    http::async_read(socket_, buffer_, parser_, [self = shared_from_this()](ErrorCode ec, std::size_t) {
        if (self->closed_) {
            return;
        }
        if (ec) {
            self->readFailed(ec);
            return;
        }
        self->onRequest();
    });
}

// The request could not be read whole: say why when there is someone to tell.
void Server::Session::readFailed(ErrorCode ec) {
    if (timedOut_) {
        answerThenClose(errorAnswer(408, "DEADLINE_EXCEEDED", "The request did not arrive in time."));
    } else if (ec == http::error::body_limit) {
        tooLarge();
    } else if (ec == http::error::header_limit) {
        answerThenClose(errorAnswer(431, "INVALID_ARGUMENT", "The request's headers are too large."));
    } else if (ec == http::error::end_of_stream ||
               ec.category() != http::make_error_code(http::error::bad_target).category()) {
        close(); // the client went away before sending a request, or the socket failed
    } else {
        answerThenClose(errorAnswer(400, "INVALID_ARGUMENT", "Malformed HTTP request."));
    }
}

void Server::Session::tooLarge() {
    answerThenClose(errorAnswer(413, "INVALID_ARGUMENT",
                                "The request body is larger than " + std::to_string(bodyLimit_) + " bytes."));
}

void Server::Session::onRequest() {
    stopReading();
    request_.body = std::move(parser_.get().body());
    parser_.get() = {};
    buffer_ = beast::flat_buffer();
    watchPeer();
    scripted_ = server_.takeScripted(request_);
    // A scripted delay comes before the handler runs, so that the answer reflects the state at
    // the moment it is sent.
    if (scripted_ && scripted_->delay.count() > 0) {
        wait(scripted_->delay, [](Session& self) { self.answer(); });
        return;
    }
    answer();
}

void Server::Session::answerEarly(ScriptedReply reply) {
    stopReading();
    // What a test records of a request answered from its head: the head, with no body.
    server_.record(request_);
    request_ = Request();
    buffer_ = beast::flat_buffer();
    watchPeer(); // the unread body is read and dropped, so the client sees the answer
    reply_ = std::move(reply);
    send();
}

void Server::Session::answer() {
    if (scripted_ && scripted_->kind != ScriptedReply::Kind::UseHandler) {
        reply_ = std::move(*scripted_);
    } else {
        if (!route_) {
            route_ = server_.findRoute(request_);
        }
        reply_ = server_.runHandler(route_.get(), request_);
    }
    scripted_.reset();
    route_.reset();
    request_ = Request(); // nothing of the request is kept once the answer is made
    send();
}

void Server::Session::send() {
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
    head +=
        "Content-Length: " + std::to_string(reply_.declaredLength.value_or(reply_.body.size())) + "\r\n\r\n";
    write(head + reply_.body, [](Session& self) { self.finish(); });
}

void Server::Session::nextChunk(std::size_t index) {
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
    const auto sendChunk = [index, framed](Session& session) {
        const std::string& bytes = (*session.reply_.chunks)[index].bytes;
        if (bytes.empty()) { // an empty chunk would end the body
            session.nextChunk(index + 1);
            return;
        }
        session.write(framed ? toHex(bytes.size()) + "\r\n" + bytes + "\r\n" : bytes,
                      [index](Session& self) { self.nextChunk(index + 1); });
    };
    if (chunks[index].delayBefore.count() > 0) {
        wait(chunks[index].delayBefore, sendChunk);
    } else {
        sendChunk(*this);
    }
}

// The whole answer is with the socket: let the client read it, then close.
void Server::Session::finish() {
    if (reply_.afterLastByte) {
        reply_.afterLastByte();
    }
    reply_ = ScriptedReply();
    linger();
}

void Server::Session::write(std::string bytes, std::function<void(Session&)> then) {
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
void Server::Session::wait(std::chrono::milliseconds duration, std::function<void(Session&)> then) {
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
void Server::Session::watchPeer() {
    if (watching_ || closed_) {
        return;
    }
    watching_ = true;
    if (!scratch_) {
        scratch_ = std::make_unique<std::array<char, 16 * 1024>>();
    }
    socket_.async_read_some(asio::buffer(*scratch_), [self = shared_from_this()](ErrorCode ec, std::size_t) {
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

void Server::Session::linger() {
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
void Server::Session::answerThenClose(std::string answerText) {
    stopReading();
    watchPeer(); // what the client still sends is read and dropped, so it sees the answer
    write(std::move(answerText), [](Session& self) { self.linger(); });
}

// Nothing more of the request is read (it is whole, or answered without the rest).
void Server::Session::stopReading() {
    requestRead_ = true;
    deadline_.cancel();
    io_.admission.delivered(*this);
}

void Server::Session::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    ErrorCode ignored;
    timer_.cancel();
    deadline_.cancel();
    socket_.close(ignored);
}

} // namespace solvane::local_backend
