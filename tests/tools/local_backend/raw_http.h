#pragma once
// One HTTP request to the local backend over a fresh loopback connection (the backend closes
// every connection after answering), so a test sees exactly what went over the wire.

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

struct Reply {
    int status = 0;
    std::string body;
};

inline Reply request(std::uint16_t port, const std::string& method, const std::string& target,
                     const std::string& contentType = {}, const std::string& body = {},
                     const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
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
    ::send(fd, text.data(), text.size(), 0);
    std::string all;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            break;
        }
        char buffer[4096];
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        all.append(buffer, std::size_t(n));
    }
    ::close(fd);
    Reply reply;
    if (all.size() > 12) {
        reply.status = std::stoi(all.substr(9, 3));
    }
    const auto split = all.find("\r\n\r\n");
    reply.body = split == std::string::npos ? std::string() : all.substr(split + 4);
    return reply;
}

// The port of a "host:port" text.
inline std::uint16_t portOf(const std::string& hostPort) {
    return std::uint16_t(std::stoi(hostPort.substr(hostPort.rfind(':') + 1)));
}

} // namespace solvane::local_backend::http
