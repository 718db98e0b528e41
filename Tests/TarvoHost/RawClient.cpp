#include "RawClient.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tarvo {
namespace {

/// The socket, or none when the peer did not take it.
template <class Address>
FileDescriptor connected(int family, const Address& address) {
    FileDescriptor socket(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::connect(socket.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        socket.close();
    return socket;
}

}  // namespace

RawClient RawClient::onPort(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto socket = connected(AF_INET, address);
    const int on = 1;
    ::setsockopt(socket.number(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return RawClient(std::move(socket));
}

RawClient RawClient::onSocket(const std::filesystem::path& path) {
    const FileDescriptor directory(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const auto shortPath =
        "/proc/self/fd/" + std::to_string(directory.number()) + "/" + path.filename().native();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, shortPath.c_str(), sizeof address.sun_path - 1);
    return RawClient(connected(AF_UNIX, address));
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(socket_.number(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool RawClient::trickle(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [this](char byte) { return send({&byte, 1}); });
}

bool RawClient::receive(std::chrono::steady_clock::time_point until) {
    if (isEnded_) return false;
    const auto left = std::chrono::ceil<Time>(until - std::chrono::steady_clock::now()).count();
    pollfd watched{socket_.number(), POLLIN, 0};
    if (::poll(&watched, 1, static_cast<int>(std::max<Time::rep>(left, 0))) <= 0) return false;
    std::array<char, 65536> chunk;
    const auto count = ::recv(socket_.number(), chunk.data(), chunk.size(), 0);
    isEnded_ = count <= 0;
    if (!isEnded_) received_.append(chunk.data(), static_cast<std::size_t>(count));
    return !isEnded_;
}

RawClient::Reply RawClient::reply(Time time) {
    constexpr std::string_view blankLine = "\r\n\r\n";
    constexpr std::string_view lengthName = "Content-Length: ";
    const auto until = std::chrono::steady_clock::now() + time;
    while (true) {
        const auto headEnd = received_.find(blankLine);
        if (headEnd != std::string::npos) {
            const auto bodyAt = headEnd + blankLine.size();
            const auto lengthAt = received_.find(lengthName);
            const std::size_t length =
                lengthAt < headEnd ? std::strtoul(&received_[lengthAt + lengthName.size()], nullptr, 10) : 0;
            if (received_.size() >= bodyAt + length) {
                Reply reply;
                reply.head = received_.substr(0, bodyAt);
                reply.body = received_.substr(bodyAt, length);
                reply.status = std::atoi(reply.head.c_str() + std::strlen("HTTP/1.1 "));
                received_.erase(0, bodyAt + length);
                return reply;
            }
        }
        if (!receive(until)) return {};
    }
}

bool RawClient::isEnded(Time time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (receive(until)) {}
    return isEnded_;
}

void RawClient::stopSending() {
    ::shutdown(socket_.number(), SHUT_WR);
}

void RawClient::reset() {
    const linger atOnce{1, 0};
    ::setsockopt(socket_.number(), SOL_SOCKET, SO_LINGER, &atOnce, sizeof atOnce);
    socket_.close();
}

}  // namespace tarvo
