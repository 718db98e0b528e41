#pragma once

#include "Platform/Time.hpp"
#include "TarvoHost/GovernorKeeper.hpp"
#include "TarvoHost/HTTPServer.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/OperatorAgents.hpp"
#include "TarvoHost/OperatorCanvases.hpp"
#include "TarvoHost/OperatorMesh.hpp"
#include "TarvoHost/OperatorMessages.hpp"
#include "TarvoHost/OperatorWindows.hpp"
#include "TarvoHost/ToolDesk.hpp"

namespace tarvo {

/// The person's way in, over a socket in the state directory that only its owner may connect to. No token and
/// no port: no page in a browser and no other user gets here.
class OperatorService {
  public:
    struct Parts {
        HostPaths paths;
        std::uint16_t port;
        Milliseconds startedAt;
        HostNotices startNotices;
        AgentDirectory& directory;
        ApprovalDesk& approvals;
        PlanKeeper& plans;
        GovernorKeeper& governor;
        ToolDesk& desk;
        SessionPanes& panes;
        BrowserWindows& browser;
        CanvasShelf& canvases;
        OperatorWindows& windows;
        HostTroubles& troubles;
        const Clock& clock;
        ProviderShelf& providers;
        OperatorAgents::Host agentHost;
        MeshDesk& mesh;
    };
    explicit OperatorService(Parts parts)
        : parts_(std::move(parts)),
          canvases_(parts_.canvases, parts_.directory, parts_.clock),
          agents_(parts_.directory, parts_.providers, parts_.clock, parts_.agentHost),
          mesh_(parts_.mesh, parts_.directory) {}

    [[nodiscard]] HTTPService service();

  private:
    using Answer = Result<std::string, std::string>;

    [[nodiscard]] Answer answer(const OperatorRequest& request, pid_t asker);
    [[nodiscard]] HostStatus status();
    [[nodiscard]] Answer approvalsAfter(std::uint64_t seen);
    [[nodiscard]] Answer decide(const OperatorRequest& request);
    [[nodiscard]] Answer plan(const OperatorRequest& request);
    [[nodiscard]] std::vector<AgentListing> agents();
    [[nodiscard]] std::vector<ToolListing> tools();
    [[nodiscard]] Answer setTool(const OperatorRequest& request);
    [[nodiscard]] std::vector<LimitListing> limits();
    [[nodiscard]] Answer setLimit(const OperatorRequest& request);
    [[nodiscard]] Answer window(const OperatorRequest& request);
    [[nodiscard]] Answer canvas(const OperatorRequest& request);

    Parts parts_;
    OperatorCanvases canvases_;
    OperatorAgents agents_;
    OperatorMesh mesh_;
};

}  // namespace tarvo
