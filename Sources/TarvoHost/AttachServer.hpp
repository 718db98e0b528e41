#pragma once

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/AttachFrame.hpp"
#include "TarvoHost/SessionPanes.hpp"

namespace tarvo {

/// Lets a person join terminal sessions from a terminal of their own, over a Unix-domain socket that only its
/// owner may connect to. Whoever runs inside an agent's session is refused.
///
/// A joined terminal that is slow or silent holds up nobody: it loses output, and is told how much.
class AttachServer {
  public:
    /// `panes` must outlive it.
    explicit AttachServer(const SessionPanes& panes);
    /// Stops as `stop` does.
    ~AttachServer();
    AttachServer(const AttachServer&) = delete;
    AttachServer& operator=(const AttachServer&) = delete;

    /// Begins to serve on threads of its own; a leftover socket is replaced. The error is one line.
    Result<void, std::string> listen(const std::filesystem::path& socket);
    /// Tells all who are joined that the host stops, and ends their connections.
    void stop();

    static constexpr std::size_t maxConnections = 16;
    /// How long a connection may take until it has said which session it wants.
    static constexpr std::chrono::milliseconds maxJoinTime{10'000};

  private:
    struct Connection;

    void acceptUntilStopped();
    void removeEnded();
    [[nodiscard]] Result<OpenPane, std::string> find(const std::string& named) const;

    const SessionPanes& panes_;
    std::filesystem::path path_;
    FileDescriptor listener_;
    FileDescriptor stop_;
    std::thread acceptor_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace tarvo
