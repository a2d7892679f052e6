// The server's routing: requests and answers as routes see them, the route table, the scripts
// tests give per path, and the record of requests (see server.h).

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <boost/beast/http/status.hpp>

#include "server_internal.h"

namespace solvane::local_backend {

namespace server_detail {

// Lowers each byte through unsigned char, because std::tolower on a negative char is undefined.
// The result depends on the current C locale, so bytes outside ASCII are normally left as they
// are.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Compares two lowered copies. This allocates on every call, which the header lookups below accept
// for their short names.
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    return lower(a) == lower(b);
}

// Strips only spaces and tabs, not CR or LF. For example " a b\t" gives "a b", and an empty or
// all-blank string gives "".
std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

namespace {

// Returns -1 for any byte that is not a hex digit, which makes percentDecode keep the '%' as it
// is.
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

} // namespace

// Decodes "%hh" escapes byte by byte without checking UTF-8, so a result can hold '/', NUL or any
// other byte. For example "a%41%zz+" gives "aA%zz " when plusIsSpace is set, and "aA%zz+" when it
// is not.
std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The "i + 2 < size" check keeps a '%' with fewer than two bytes after it, such as a
        // trailing "%4", as literal text instead of reading past the end.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // Only a bare '+' becomes a space. An escaped "%2B" has already been decoded above and
        // stays '+'.
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

namespace {

// The first header whose name matches wins. A missing header and a header with an empty value both
// give "", so hasHeader is needed to tell them apart.
std::string headerValue(const Headers& headers, const std::string& name) {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

} // namespace

// Empty segments are dropped. So "/a//b/" gives {"a","b"}, and both "" and "/" give {}, which
// means duplicate or trailing slashes never change which route matches.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // A path ending in '/' sets start to size() and loops once more. find then returns npos,
    // nothing is added and the loop breaks.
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

// For example, 200 gives "HTTP/1.1 200 OK\r\n". Beast marks a code it has no phrase for with text
// starting '<', and that text is replaced below.
std::string statusLine(int status) {
    const auto phrase = http::obsolete_reason(http::int_to_status(static_cast<unsigned>(status)));
    std::string reason(phrase.data(), phrase.size());
    if (reason.empty() || reason.front() == '<') {
        reason = "Status"; // a code without a registered phrase
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
}

// Produces bytes ready to write as they stand: the head, then the body. Content-Length is the
// body's byte count after invalid UTF-8 in the message has been replaced, and "Connection: close"
// tells the client not to reuse the connection.
std::string errorAnswer(int status, const std::string& rpcStatus, const std::string& message) {
    const std::string body =
        nlohmann::ordered_json{{"error", {{"code", status}, {"message", message}, {"status", rpcStatus}}}}
            .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return statusLine(status) +
           "Content-Type: application/json; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace server_detail

// Carries over only the status, headers and body. Every other ScriptedReply member keeps the value
// its default construction gives it.
ScriptedReply ScriptedReply::from(Response response) {
    ScriptedReply reply;
    reply.status = response.status;
    reply.headers = std::move(response.headers);
    reply.body = std::move(response.body);
    return reply;
}

using namespace server_detail;

// ---- Request / Response / ScriptedReply -------------------------------------------------------

std::string Request::header(const std::string& name) const {
    return headerValue(headers, name);
}

// Unlike header(), this tells a header that is present with an empty value apart from one that is
// absent.
bool Request::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

// Walks the '&'-separated pairs and decodes each key before comparing it, so "a%62=1" matches
// "ab". The first match wins. For the query "a=1&b&c=x%20y", "b" gives "", "c" gives "x y" and "d"
// gives nullopt. An empty query yields one empty pair, so asking for "" returns "".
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

// The scheme is matched without regard to case. Because the whole value is trimmed first, "Bearer"
// or "Bearer " alone is 6 bytes and fails the "> 7" test, giving "". Any other scheme also gives
// "".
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

// Sets Content-Type as the only header. Length and connection handling are left to whoever writes
// the response.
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

// Sets only the kind. What a stall does with the connection is decided by the session that plays
// the reply.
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

// Sets only the kind and the delay. The status and body come from the route's handler when the
// reply is played.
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

// A size of 0 means one piece holding all the bytes; taking max(...,1) keeps the step above zero
// when the bytes are empty. For example, ("abcde", 2) gives "ab", "cd", "e", and empty bytes give
// no pieces at all.
std::vector<Chunk> piecesOf(const std::string& bytes, std::size_t size) {
    std::vector<Chunk> pieces;
    const std::size_t step = size == 0 ? std::max<std::size_t>(bytes.size(), 1) : size;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        pieces.push_back(Chunk{bytes.substr(at, step), {}});
    }
    return pieces;
}

// Same as chunked(), but bodyEndsWithClose is set, so the body ends when the connection closes
// instead of with a terminating chunk.
ScriptedReply ScriptedReply::untilClose(int status, std::vector<Chunk> pieces, std::string contentType) {
    ScriptedReply reply = chunked(status, std::move(pieces), std::move(contentType));
    reply.bodyEndsWithClose = true;
    return reply;
}

// ---- Routes, scripts and the record ---------------------------------------------------------

bool Server::Route::match(const std::string& requestMethod, const std::vector<std::string>& parts,
                          std::map<std::string, std::string>& params) const {

    // "*" accepts any method. Otherwise the method is compared with case, so "get" does not match
    // "GET".
    if (method != "*" && method != requestMethod) {
        return false;
    }
    // Captures go into a local map and reach params only on success, so a failed match leaves the
    // caller's map untouched. A capture name used twice keeps the later value.
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& seg = segments[i];
        // "{x}" is the shortest capture. "{}" is shorter than that and is matched as literal text.
        const bool capture = seg.size() > 2 && seg.front() == '{' && seg.back() == '}';
        // A "{name...}" segment must be the pattern's last and needs at least one request part
        // left. It joins the rest with '/', so "/v1/{path...}" against "/v1/a/b" gives path =
        // "a/b", while "/v1" alone does not match.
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
    // Rejects a request that has more parts than the pattern; the shorter case was already
    // rejected in the loop.
    if (parts.size() != segments.size()) {
        return false;
    }
    params = std::move(found);
    return true;
}

// Adapts a plain handler into a stream handler through ScriptedReply::from, so both kinds of route
// are stored and run the same way.
void Server::route(const std::string& method, const std::string& pattern, Handler handler,
                   RouteOptions options) {
    streamRoute(
        method, pattern,
        [handler = std::move(handler)](const Request& request) {
            return ScriptedReply::from(handler(request));
        },
        std::move(options));
}

// The pattern is split once here, and the lock is held only for the append. Routes are searched
// newest first, so a later route that matches the same request shadows an earlier one.
void Server::streamRoute(const std::string& method, const std::string& pattern, StreamHandler handler,
                         RouteOptions options) {
    auto entry = std::make_shared<Route>();
    entry->method = method;
    entry->segments = splitPath(pattern);
    entry->handler = std::move(handler);
    entry->options = std::move(options);
    std::lock_guard lock(mutex_);
    routes_.push_back(std::move(entry));
}

// Replaces any earlier script for this exact path and starts again from its first reply.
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

// Turning recording off also drops what was recorded, so a later requests() call does not see
// stale entries.
void Server::recordRequests(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
    if (!on) {
        received_.clear();
    }
}

// Returns a copy taken under the lock. It throws unless recording is on, so a test that forgot to
// enable recording fails instead of seeing an empty list.
std::vector<RecordedRequest> Server::requests() const {
    std::lock_guard lock(mutex_);
    if (!recording_) {
        throw std::logic_error("requests are recorded only after recordRequests()");
    }
    return received_;
}

// Compares paths exactly and throws as requests() does.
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

void Server::record(const Request& request) {
    std::lock_guard lock(mutex_);
    if (recording_) {
        received_.push_back(
            RecordedRequest{request.method, request.target, request.path, request.headers, request.body});
    }
}

// record() takes and releases the lock itself, so it must run before the lock below is taken. For
// example, with replies {A, B} and repeatLast false, the calls return A, then B, then nullopt from
// then on. With repeatLast set, they return B from then on. An empty list counts as no script.
std::optional<ScriptedReply> Server::takeScripted(const Request& request) {
    record(request);
    std::lock_guard lock(mutex_);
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

// Fills request.params only when a route matches. It returns the shared route, so the route stays
// alive even if the table changes while the request is served.
std::shared_ptr<const Server::Route> Server::findRoute(Request& request) const {
    std::lock_guard lock(mutex_);
    const auto parts = splitPath(request.path);
    for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
        std::map<std::string, std::string> params;
        if ((*route)->match(request.method, parts, params)) {
            request.params = std::move(params);
            return *route;
        }
    }
    return nullptr;
}

// Tests the same condition under which takeScripted returns a reply, but neither consumes a reply
// nor records the request.
bool Server::scripted(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = scripts_.find(path);
    return it != scripts_.end() && !it->second.replies.empty() &&
           (it->second.next < it->second.replies.size() || it->second.repeatLast);
}

// A null route gives a 404 in the same error shape as errorAnswer. A std::exception from the
// handler becomes a 500 carrying its what() text; anything not derived from std::exception
// propagates.
ScriptedReply Server::runHandler(const Route* route, Request& request) {
    if (!route) {
        return ScriptedReply::json(404, {{"error",
                                          {{"code", 404},
                                           {"message", "No route for " + request.method + " " + request.path},
                                           {"status", "NOT_FOUND"}}}});
    }
    try {
        return route->handler(request);
    } catch (const std::exception& error) {
        return ScriptedReply::json(
            500, {{"error", {{"code", 500}, {"message", error.what()}, {"status", "INTERNAL"}}}});
    }
}

} // namespace solvane::local_backend
