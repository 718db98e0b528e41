#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasGovernorDesk.hpp"
#include "Canvas/CanvasStore.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/CanvasCollection.hpp"
#include "TarvoHost/HostTroubles.hpp"

namespace tarvo {

/// The canvases of all workspaces, each kept by the storage engine that its workspace has chosen. A
/// workspace is read from disk when it is first asked about. Any thread may call.
class CanvasShelf final : public MCPCanvasCreating {
  public:
    /// Nobody else may use the root. What writes that were killed left in it is removed.
    CanvasShelf(const std::filesystem::path& root, const AgentDirectory& directory, const Clock& clock,
                HostTroubles& troubles);

    std::vector<MCPTitledCandidate> canvases(const UUID& workspaceID) override;
    Answer<std::optional<MCPCreatedSurface>> canvas(const std::string& id, const UUID& workspaceID) override;
    Answer<std::optional<MCPCreatedSurface>> createCanvas(const MCPCreateCanvasRequest& request) override;
    Answer<MCPSurfaceCloseOutcome> deleteCanvas(const std::string& id, const UUID& scope) override;

    /// The canvases of the workspace; it must be one of the directory's.
    [[nodiscard]] CanvasCollection& collection(const UUID& workspaceID);
    /// Those of the workspace that holds the canvas, among all; a null pointer when none does.
    [[nodiscard]] CanvasCollection* holderOf(const std::string& id);
    /// What bounds the agents, on all canvases.
    [[nodiscard]] CanvasGovernorDesk& governor() { return governor_; }

    [[nodiscard]] std::optional<std::string> title(const std::string& id);
    [[nodiscard]] std::vector<CanvasListing> list();
    /// Why nobody knows which canvases the workspace has, in words for a model; nothing when it is known.
    [[nodiscard]] std::optional<std::string> blindness(const UUID& workspaceID);
    /// Which workspaces are not whole, and the command that mends them.
    [[nodiscard]] HostNotices unfinishedRestores() const;
    /// What the stores want a person to see to, beside what the list tells.
    [[nodiscard]] HostNotices repairs();

  private:
    const AgentDirectory& directory_;
    const Clock& clock_;
    HostTroubles& troubles_;
    CanvasFileStore files_;
    CanvasStore store_;
    CanvasGovernorDesk governor_;
    /// Where a workspace's canvases come once they are read; whoever wants those of another does not wait.
    struct Place {
        std::once_flag isRead;
        std::unique_ptr<CanvasCollection> collection;
        /// Why its directory could not be looked through; empty when it could, or was not there.
        std::string fault;
    };
    [[nodiscard]] Place& place(const UUID& workspaceID);
    [[nodiscard]] std::unique_ptr<CanvasCollection> readFromDisk(const UUID& workspaceID);
    [[nodiscard]] std::unique_ptr<CanvasCollection> openByEngine(const UUID& workspaceID);

    std::mutex mutex_;
    std::map<UUID, Place> places_;
};

}  // namespace tarvo
