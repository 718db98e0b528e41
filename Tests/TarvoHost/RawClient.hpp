#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {

/// A client that sends exactly the bytes it is given, well-formed or not.
class RawClient {
  public:
    using Time = std::chrono::milliseconds;
    static constexpr Time patience{20'000};

    struct Reply {
        /// 0 when no whole reply came.
        int status = 0;
        std::string head;
        std::string body;
    };

    static RawClient onPort(std::uint16_t port);
    static RawClient onSocket(const std::filesystem::path& path);

    [[nodiscard]] bool isConnected() const { return socket_.isOpen(); }
    /// False once the peer takes no more.
    bool send(std::string_view bytes);
    /// The same in as many writes as bytes.
    bool trickle(std::string_view bytes);
    /// The next reply, which must tell its length (or be a 1xx).
    Reply reply(Time time = patience);
    /// Whether the peer ends the connection in time, after whatever it still sends.
    bool isEnded(Time time = patience);
    void stopSending();
    void close() { socket_.close(); }
    /// Ends the connection as a killed process on a dying machine would: with a reset.
    void reset();

  private:
    explicit RawClient(FileDescriptor socket) : socket_(std::move(socket)) {}
    /// Waits for bytes; false at the end of the connection or of the time.
    bool receive(std::chrono::steady_clock::time_point until);

    FileDescriptor socket_;
    std::string received_;
    bool isEnded_ = false;
};

}  // namespace tarvo
