#include "HostConnection.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "ClientPipe.hpp"

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;

/// How long a wait for the host lasts before the limits and the client are looked at.
constexpr std::chrono::milliseconds longestWait{250};

TransportError urlLoadingError(int code, std::string_view description) {
    return {std::string(MCPForwardDiagnostics::urlLoadingDomain), code, std::string(description)};
}

TransportError systemError(int code) {
    return {std::string(MCPForwardDiagnostics::systemDomain), code, std::generic_category().message(code)};
}

TransportError connectionFailure(int code) {
    if (code != ECONNREFUSED) return systemError(code);
    return urlLoadingError(MCPForwardDiagnostics::cannotConnectToHost, "Could not connect to the server.");
}

TransportError connectionLost() {
    return urlLoadingError(MCPForwardDiagnostics::networkConnectionLost, "The network connection was lost.");
}

/// True when the peer has neither closed a kept connection nor sent anything that nobody asked for.
bool isQuiet(const FileDescriptor& socket) {
    char byte = 0;
    return recv(socket.number(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
           (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

/// One request on its way: what is left to send, what has come back, and until when. It owns the socket
/// meanwhile and gives it back only if another request may follow.
class HostConnection::Attempt {
  public:
    Attempt(HostConnection& connection, std::string_view head, std::string_view body)
        : connection_(connection),
          socket_(std::move(connection.kept_)),
          unsent_{iovec{const_cast<char*>(head.data()), head.size()},
                  iovec{const_cast<char*>(body.data()), body.size()}},
          reply_(connection.limits_.maxBodyBytes),
          start_(Clock::now()),
          lastByte_(start_) {}

    HostExchange run(std::uint16_t port) {
        if (!socket_.isOpen()) {
            if (const int error = connectTo(port); error != 0) return connectionFailure(error);
        }
        if (!connecting_) send();
        while (true) {
            if (connecting_ || isSending()) {
                if (auto outcome = waitForRoom()) return *std::move(outcome);
                if (connecting_) {
                    if (const int error = connectError(); error != 0) return connectionFailure(error);
                    connecting_ = false;
                    waitInReceive();
                }
                send();
            }
            if (auto outcome = receive()) return *std::move(outcome);
            if (auto outcome = isOver()) return *std::move(outcome);
        }
    }

  private:
    [[nodiscard]] bool isSending() const { return unsent_[0].iov_len + unsent_[1].iov_len > 0; }

    /// Gives the system's error number, or zero when the connection stands or is on its way.
    int connectTo(std::uint16_t port) {
        socket_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket_.isOpen()) return errno;
        connection_.keptPort_ = port;
        const int on = 1;
        setsockopt(socket_.number(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(socket_.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            waitInReceive();
            return 0;
        }
        connecting_ = errno == EINPROGRESS;
        return connecting_ ? 0 : errno;
    }

    /// From here on a receive waits for a while itself, which spares a call for each answer. The limits and
    /// the client's going are looked at between two such waits.
    void waitInReceive() {
        const auto tick = std::min({longestWait, connection_.limits_.silence, connection_.limits_.total});
        const timeval time{.tv_sec = 0, .tv_usec = std::chrono::microseconds(tick).count()};
        setsockopt(socket_.number(), SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
        fcntl(socket_.number(), F_SETFL, fcntl(socket_.number(), F_GETFL) & ~O_NONBLOCK);
    }

    [[nodiscard]] int connectError() const {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket_.number(), SOL_SOCKET, SO_ERROR, &error, &length);
        return error;
    }

    /// Sends what the system takes at once. Head and body leave in one call, so that they travel in one
    /// segment where they fit.
    void send() {
        while (isSending()) {
            msghdr message{};
            message.msg_iov = unsent_.data();
            message.msg_iovlen = unsent_.size();
            const auto sent = sendmsg(socket_.number(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
                // A host that refuses a request early closes before it has read all of it; its answer is
                // there to be read all the same.
                unsent_ = {};
                sendFailed_ = true;
                return;
            }
            auto left = static_cast<std::size_t>(sent);
            for (auto& part : unsent_) {
                const auto step = std::min(left, part.iov_len);
                part.iov_base = static_cast<char*>(part.iov_base) + step;
                part.iov_len -= step;
                left -= step;
            }
            lastByte_ = Clock::now();
        }
    }

    /// Takes what has arrived; an outcome once the answer is whole, or can no longer become so.
    std::optional<HostExchange> receive() {
        std::array<char, 65536> chunk;
        const auto count = recv(socket_.number(), chunk.data(), chunk.size(), isSending() ? MSG_DONTWAIT : 0);
        if (count < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
            return connectionLost();
        }
        using Progress = HostReplyReader::Progress;
        const bool isEnd = count == 0;
        lastByte_ = Clock::now();
        switch (isEnd ? reply_.end() : reply_.read({chunk.data(), static_cast<std::size_t>(count)})) {
            case Progress::unfinished:
                if (isEnd) return connectionLost();
                return std::nullopt;
            case Progress::whole:
                if (!isEnd && !isSending() && !sendFailed_ && reply_.leavesConnectionOpen())
                    connection_.kept_ = std::move(socket_);
                return reply_.takeReply();
            case Progress::notHTTP:
                return HostReply{};
            case Progress::malformed:
                return urlLoadingError(MCPForwardDiagnostics::cannotParseResponse, "cannot parse response");
            case Progress::tooLarge:
                return urlLoadingError(MCPForwardDiagnostics::dataLengthExceedsMaximum,
                                       "resource exceeds maximum size");
        }
        return std::nullopt;
    }

    /// An outcome when time is up or the client has gone.
    std::optional<HostExchange> isOver() {
        const auto now = Clock::now();
        if (now >= start_ + connection_.limits_.total) return HostTimedOut{};
        if (now >= lastByte_ + connection_.limits_.silence)
            return urlLoadingError(MCPForwardDiagnostics::timedOut, "The request timed out.");
        pollfd client{connection_.clientOutput_, 0, 0};
        poll(&client, 1, 0);
        if (isReaderGone(client.revents)) return ClientGone{};
        return std::nullopt;
    }

    /// Waits for a while until the connection stands, takes more of the request or brings an answer to it.
    std::optional<HostExchange> waitForRoom() {
        pollfd watched{socket_.number(), POLLIN | POLLOUT, 0};
        if (poll(&watched, 1, static_cast<int>(longestWait.count())) < 0 && errno != EINTR)
            return systemError(errno);
        return isOver();
    }

    HostConnection& connection_;
    FileDescriptor socket_;
    std::array<iovec, 2> unsent_;
    HostReplyReader reply_;
    Clock::time_point start_;
    Clock::time_point lastByte_;
    bool connecting_ = false;
    bool sendFailed_ = false;
};

HostExchange HostConnection::exchange(std::uint16_t port, std::string_view head, std::string_view body) {
    if (kept_.isOpen() && (port != keptPort_ || !isQuiet(kept_))) kept_.close();
    return Attempt(*this, head, body).run(port);
}

}  // namespace tarvo
