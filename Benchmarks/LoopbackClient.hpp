#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {

/// A kept connection to a port of the loopback; none when it is refused.
inline FileDescriptor connectTo(std::uint16_t port) {
    FileDescriptor peer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(peer.number(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(peer.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    return peer;
}

/// Reads one answer with a length; empty when the connection broke.
inline std::string readAnswer(int peer) {
    std::string text;
    char chunk[16384];
    std::size_t whole = std::string::npos;
    while (text.size() < whole) {
        const auto count = ::recv(peer, chunk, sizeof chunk, 0);
        if (count <= 0) return {};
        text.append(chunk, static_cast<std::size_t>(count));
        const auto headEnd = text.find("\r\n\r\n");
        if (whole != std::string::npos || headEnd == std::string::npos) continue;
        const auto length = text.find("Content-Length: ");
        whole = headEnd + 4 + std::stoul(text.substr(length + 16));
    }
    return text;
}

}  // namespace tarvo
