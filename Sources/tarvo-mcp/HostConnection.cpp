#include "HostConnection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <cstring>

#include "ClientPipe.hpp"

namespace tarvo {
namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using Parser = http::response_parser<http::string_body>;

TransportError transportError(int code, std::string description) {
    return {std::string(MCPForwardDiagnostics::urlLoadingDomain), code, std::move(description)};
}

TransportError connectionLost() {
    return transportError(MCPForwardDiagnostics::networkConnectionLost, "The network connection was lost.");
}

/// True when the peer has neither closed a kept connection nor sent anything that nobody asked for.
bool isQuiet(int socket) {
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

/// One request on its way: what is left to send, what has come back, and until when.
class HostConnection::Attempt {
  public:
    Attempt(HostConnection& connection, std::string_view head, std::string_view body)
        : connection_(connection),
          unsent_{iovec{const_cast<char*>(head.data()), head.size()},
                  iovec{const_cast<char*>(body.data()), body.size()}},
          start_(Clock::now()),
          lastByte_(start_) {
        newParser();
    }

    HostExchange run(bool connecting) {
        while (true) {
            if (!connecting) {
                if (!send()) return answerDespiteLostSend();
                if (auto outcome = receive()) return *std::move(outcome);
            }
            if (auto outcome = waitForSocket(connecting)) return *std::move(outcome);
            if (connecting) {
                if (auto outcome = finishConnecting()) return *std::move(outcome);
                connecting = false;
            }
        }
    }

  private:
    void newParser() {
        parser_.emplace();
        parser_->eager(true);
        parser_->body_limit(connection_.limits_.maxBodyBytes);
    }

    [[nodiscard]] bool isSending() const { return unsent_[0].iov_len + unsent_[1].iov_len > 0; }
    [[nodiscard]] int socket() const { return connection_.socket_.number(); }

    /// Head and body leave in one system call, so that they travel in one segment where they fit.
    bool send() {
        while (isSending()) {
            msghdr message{};
            message.msg_iov = unsent_.data();
            message.msg_iovlen = unsent_.size();
            const auto sent = sendmsg(socket(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            auto left = static_cast<std::size_t>(sent);
            for (auto& part : unsent_) {
                const auto step = std::min(left, part.iov_len);
                part.iov_base = static_cast<char*>(part.iov_base) + step;
                part.iov_len -= step;
                left -= step;
            }
            lastByte_ = Clock::now();
        }
        return true;
    }

    /// A host that refuses a request early closes before it has read all of it; its answer may still be there
    /// to be read.
    HostExchange answerDespiteLostSend() {
        unsent_ = {};
        auto outcome = receive();
        connection_.socket_.close();
        return outcome ? *std::move(outcome) : HostExchange(connectionLost());
    }

    /// Takes what has arrived; an outcome once the answer is whole, or can no longer become so.
    std::optional<HostExchange> receive() {
        while (true) {
            std::array<char, 16384> chunk;
            const auto count = recv(socket(), chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (count < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
                if (errno == EINTR) continue;
                return lost();
            }
            if (count == 0) return endOfStream();
            lastByte_ = Clock::now();
            received_.append(chunk.data(), static_cast<std::size_t>(count));
            if (auto outcome = parse()) return outcome;
        }
    }

    std::optional<HostExchange> parse() {
        while (!received_.empty()) {
            boost::system::error_code error;
            const auto used =
                parser_->put(boost::asio::const_buffer(received_.data(), received_.size()), error);
            received_.erase(0, used);
            if (error == http::error::need_more) return std::nullopt;
            if (error) return unreadable(error);
            if (!parser_->is_done()) {
                if (used == 0) return std::nullopt;
                continue;
            }
            if (parser_->get().result_int() / 100 != 1) return finished();
            newParser();
        }
        return std::nullopt;
    }

    HostExchange finished() {
        const bool isReusable = parser_->get().keep_alive() && received_.empty() && !isSending();
        if (!isReusable) connection_.socket_.close();
        auto message = parser_->release();
        return HostReply{message.result_int(), std::move(message.body())};
    }

    HostExchange endOfStream() {
        boost::system::error_code error;
        if (parser_->got_some()) parser_->put_eof(error);
        if (parser_->is_done() && !error) {
            auto outcome = finished();
            connection_.socket_.close();
            return outcome;
        }
        return lost();
    }

    HostExchange lost() {
        connection_.socket_.close();
        return connectionLost();
    }

    HostExchange unreadable(const boost::system::error_code& error) {
        connection_.socket_.close();
        if (error == http::error::body_limit) {
            return transportError(MCPForwardDiagnostics::dataLengthExceedsMaximum,
                                  "resource exceeds maximum size");
        }
        return transportError(MCPForwardDiagnostics::cannotParseResponse, "cannot parse response");
    }

    std::optional<HostExchange> waitForSocket(bool connecting) {
        const auto now = Clock::now();
        const auto silentUntil = lastByte_ + connection_.limits_.silence;
        const auto until = start_ + connection_.limits_.total;
        if (now >= until || now >= silentUntil) {
            connection_.socket_.close();
            if (now >= until) return HostTimedOut{};
            return transportError(MCPForwardDiagnostics::timedOut, "The request timed out.");
        }
        const auto wanted = static_cast<short>(POLLIN | (connecting || isSending() ? POLLOUT : 0));
        std::array<pollfd, 2> watched{pollfd{socket(), wanted, 0}, pollfd{connection_.clientOutput_, 0, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(until, silentUntil) - now);
        poll(watched.data(), watched.size(), static_cast<int>(left.count()) + 1);
        if (isReaderGone(watched[1].revents)) return ClientGone{};
        return std::nullopt;
    }

    std::optional<HostExchange> finishConnecting() {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) return std::nullopt;
        return connection_.failToConnect(error);
    }

    HostConnection& connection_;
    std::array<iovec, 2> unsent_;
    std::optional<Parser> parser_;
    std::string received_;
    Clock::time_point start_;
    Clock::time_point lastByte_;
};

HostExchange HostConnection::failToConnect(int error) {
    socket_.close();
    if (error == ECONNREFUSED) {
        return transportError(MCPForwardDiagnostics::cannotConnectToHost, "Could not connect to the server.");
    }
    return transportError(MCPForwardDiagnostics::networkConnectionLost, std::strerror(error));
}

HostExchange HostConnection::exchange(std::uint16_t port, std::string_view head, std::string_view body) {
    if (socket_.isOpen() && (port != port_ || !isQuiet(socket_.number()))) socket_.close();
    bool connecting = false;
    if (!socket_.isOpen()) {
        socket_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!socket_.isOpen()) return failToConnect(errno);
        port_ = port;
        const int on = 1;
        setsockopt(socket_.number(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(socket_.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
            if (errno != EINPROGRESS) return failToConnect(errno);
            connecting = true;
        }
    }
    return Attempt(*this, head, body).run(connecting);
}

}  // namespace tarvo
