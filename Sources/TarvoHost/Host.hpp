#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "MCP/Tools/MCPOrchestrating.hpp"
#include "MCP/Tools/MCPRepositoryReading.hpp"
#include "MCP/Tools/MCPSessionReading.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/ApprovalDesk.hpp"
#include "TarvoHost/HTTPServer.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// What the tools on sessions are served by. As long as the host.
struct HostInterfaces {
    MCPAgentLaunching& launching;
    MCPPaneArranging& arranging;
    MCPSessionRetitling& retitling;
    MCPSurfaceFocusing& focusing;
    MCPSessionReading& sessions;
    MCPRepositoryReading& repositories;
};

/// The headless host: everything that agents reach through the bridge, run for real on this machine.
class Host {
  public:
    struct Request {
        std::filesystem::path home{};
        /// 0 lets the system choose.
        std::uint16_t port = 0;
        ApprovalDesk::Timing approvalTiming{};
        HTTPLimits limits{};
        MeshLimits meshLimits{};
        /// Whether every process below this one is the host's to end and to reap, as in a program that is
        /// nothing but the host.
        bool ownsProcessTree = false;
    };

    /// Takes the state directory, cleans up after a host that died, issues new credentials and serves. The
    /// error is one line for a person; nothing runs then.
    static Result<std::unique_ptr<Host>, std::string> start(Request request);
    /// Ends everything that it started.
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    [[nodiscard]] HostInterfaces interfaces() const;
    [[nodiscard]] std::uint16_t port() const;
    /// What was found at the start that a person should know.
    [[nodiscard]] const HostNotices& notices() const;

  private:
    struct Rooms;
    explicit Host(std::unique_ptr<Rooms> rooms);

    std::unique_ptr<Rooms> rooms_;
};

}  // namespace tarvo
