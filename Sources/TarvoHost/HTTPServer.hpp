#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Result.hpp"
#include "TarvoHost/WorkerPool.hpp"

namespace tarvo {

/// A request as its handler sees it. Header names are in lower case, in the order in which they came.
struct HTTPRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The process at the other end of a Unix-domain socket; 0 for other connections.
    pid_t peerProcess = 0;

    [[nodiscard]] std::size_t headerCount(std::string_view name) const;
    /// The header's value when it was sent exactly once.
    [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

struct HTTPReply {
    unsigned status = 200;
    std::string body{};
    std::string contentType = "application/json";
};

/// Whether the client behind a running call is still there.
class HTTPClientPresence {
  public:
    virtual ~HTTPClientPresence() = default;
    /// Calls back, once and on another thread, when the client closes its connection before the answer.
    /// Watching begins with this call: one that is never made costs nothing.
    virtual void whenGone(std::function<void()> notice) = 0;
};

struct HTTPLimits {
    std::size_t maxHeaderBytes = std::size_t{32} << 10;
    std::size_t maxBodyBytes = std::size_t{32} << 20;
    std::size_t maxConnections = 2048;
    /// From the first byte of a request to the end of its headers, and again to the end of its body.
    std::chrono::milliseconds maxHeaderTime{10'000};
    std::chrono::milliseconds maxBodyTime{60'000};
    /// For the client to take the answer.
    std::chrono::milliseconds maxReplyTime{60'000};
};

/// What a listener serves.
struct HTTPService {
    /// Looks at the head alone, on the server's thread: a reply refuses the request before its body is read,
    /// and the connection closes behind it.
    std::function<std::optional<HTTPReply>(const HTTPRequest& head)> refusal;
    /// Answers the request on a worker's thread; it may take its time.
    std::function<HTTPReply(const HTTPRequest& request, HTTPClientPresence& client)> handle;
};

/// A small HTTP/1.1 server: one thread for all connections, workers for the answers.
///
/// A client that is slow, silent or endless costs one connection and no thread. A request that breaks the
/// rules of framing (RFC 9112), a length beside a transfer encoding among them, gets a 4xx and its connection
/// is closed.
class HTTPServer {
  public:
    HTTPServer(WorkerPool& workers, HTTPLimits limits = {});
    /// Stops as `stop` does.
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    /// Listens on 127.0.0.1; port 0 lets the system choose. Gives the port, or why not.
    Result<std::uint16_t, std::string> listenOnLoopback(std::uint16_t port, HTTPService service);
    /// Listens on a Unix-domain socket that only its owner may connect to; a leftover one is replaced.
    Result<void, std::string> listenOnSocket(const std::filesystem::path& path, HTTPService service);

    /// Begins to serve on a thread of its own.
    void start();
    /// Closes every listener and connection. Answers still being worked on go nowhere.
    void stop();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace tarvo
