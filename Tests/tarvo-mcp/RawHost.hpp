#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {

/// The host's end of one connection, as bytes.
class RawPeer {
  public:
    RawPeer(FileDescriptor socket, std::atomic<int>& requests)
        : socket_(std::move(socket)), requests_(requests) {}

    /// A whole request, head and body; empty when the client has closed.
    std::string readRequest() {
        std::string request;
        while (true) {
            const auto headEnd = request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const auto length = request.find("Content-Length: ") + 16;
                if (request.size() >= headEnd + 4 + std::strtoul(request.c_str() + length, nullptr, 10)) {
                    ++requests_;
                    return request;
                }
            }
            if (!readSome(request)) return {};
        }
    }
    bool readSome(std::string& to) {
        std::array<char, 65536> chunk;
        const auto count = ::read(socket_.number(), chunk.data(), chunk.size());
        if (count > 0) to.append(chunk.data(), static_cast<std::size_t>(count));
        return count > 0;
    }
    /// False when the client has gone.
    bool send(std::string_view text) {
        while (!text.empty()) {
            const auto sent = ::send(socket_.number(), text.data(), text.size(), MSG_NOSIGNAL);
            if (sent < 0) return false;
            text.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    bool sendByteByByte(std::string_view text, std::chrono::microseconds pause) {
        for (const char& byte : text) {
            if (!send({&byte, 1})) return false;
            std::this_thread::sleep_for(pause);
        }
        return true;
    }
    void waitForClose() {
        for (std::string ignored; readSome(ignored);) ignored.clear();
    }

  private:
    FileDescriptor socket_;
    std::atomic<int>& requests_;
};

inline std::string okReply(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

/// Listens on the loopback interface and lets a script speak with each connection, one after another; the
/// connection closes at the script's end.
class RawHost {
  public:
    using Script = std::function<void(RawPeer&)>;

    explicit RawHost(Script script)
        : script_(std::move(script)), listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* const raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(listener_.number(), raw, length) != 0 || ::listen(listener_.number(), 16) != 0 ||
            ::getsockname(listener_.number(), raw, &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    /// The clients must have closed their connections, or their scripts have ended.
    ~RawHost() {
        ::shutdown(listener_.number(), SHUT_RDWR);
        thread_.join();
    }
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;

    /// Reads each request and gives all of them the same answer, as long as the client likes.
    static Script answeringAll(std::string reply) {
        return [reply = std::move(reply)](RawPeer& peer) {
            while (!peer.readRequest().empty() && peer.send(reply)) {}
        };
    }

    [[nodiscard]] std::uint16_t port() const { return port_; }
    [[nodiscard]] int connections() const { return connections_; }
    [[nodiscard]] int requests() const { return requests_; }

  private:
    void run() {
        while (true) {
            FileDescriptor accepted(::accept4(listener_.number(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!accepted.isOpen()) return;
            ++connections_;
            RawPeer peer(std::move(accepted), requests_);
            script_(peer);
        }
    }

    Script script_;
    FileDescriptor listener_;
    std::uint16_t port_ = 0;
    std::atomic<int> connections_ = 0;
    std::atomic<int> requests_ = 0;
    std::thread thread_;
};

/// A port on which nobody listens.
inline std::uint16_t deadPort() {
    return RawHost([](RawPeer&) {}).port();
}

}  // namespace tarvo
