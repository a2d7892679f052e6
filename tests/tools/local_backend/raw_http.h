#pragma once
// Loopback HTTP to the local backend as bytes on the wire: a connection that sends exactly what
// it is given and reads whatever comes back, and one request over a fresh connection (the backend
// closes every connection after answering), so a test or a benchmark sees exactly what went over
// the wire.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace solvane::local_backend::http {

// A loopback connection that sends bytes as given and reads whatever comes back.
class Wire {
public:
    explicit Wire(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Wire() { ::close(fd_); }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;
    bool connected() const { return connected_; }

    // Sends all of it unless the server stops reading; never raises SIGPIPE.
    void send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return;
            }
            sent += std::size_t(n);
        }
    }
    // Everything until the server closes, or until nothing came for `quiet`.
    std::string readAll(std::chrono::milliseconds quiet = std::chrono::milliseconds(5000)) {
        std::string all;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0) {
                return all;
            }
            char buffer[65536];
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return all;
            }
            all.append(buffer, std::size_t(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The status of an answer as it came over the wire; 0 when none came.
inline int statusOf(const std::string& answer) {
    return answer.size() > 12 && answer.compare(0, 9, "HTTP/1.1 ") == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

inline std::string bodyOf(const std::string& answer) {
    const auto split = answer.find("\r\n\r\n");
    return split == std::string::npos ? std::string() : answer.substr(split + 4);
}

struct Reply {
    int status = 0;
    std::string body;
};

inline Reply request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::string& contentType = {}, const std::string& body = {},
                     const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Wire wire(port);
    if (!wire.connected()) {
        return {};
    }
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!contentType.empty()) {
        text += "Content-Type: " + contentType + "\r\n";
    }
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    wire.send(text);
    const std::string answer = wire.readAll();
    return {statusOf(answer), bodyOf(answer)};
}

// The port of a "host:port" text.
inline std::uint16_t portOf(const std::string& hostPort) {
    return std::uint16_t(std::stoi(hostPort.substr(hostPort.rfind(':') + 1)));
}

} // namespace solvane::local_backend::http
