#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/HostTroubles.hpp"

namespace tarvo {

struct CanvasListing {
    std::string id;
    std::string title;
    UUID workspaceID;
    /// The agent that created it; empty for a person's.
    std::string createdBy;
    std::int64_t revision = 0;
};

template <>
inline constexpr auto wire<CanvasListing> = record(required("id", &CanvasListing::id),
                                                   required("title", &CanvasListing::title),
                                                   required("workspaceID", &CanvasListing::workspaceID),
                                                   absentWhenEmpty("createdBy", &CanvasListing::createdBy),
                                                   required("revision", &CanvasListing::revision));

/// The canvases of all workspaces, read from disk when a workspace is first asked about. What it answers as
/// done is on disk.
class CanvasShelf final : public MCPCanvasCreating {
  public:
    CanvasShelf(std::filesystem::path root, const AgentDirectory& directory, const Clock& clock,
                HostTroubles& troubles)
        : store_(std::move(root)), directory_(directory), clock_(clock), troubles_(troubles) {}

    std::vector<MCPTitledCandidate> canvases(const UUID& workspaceID) override;
    std::optional<MCPCreatedSurface> canvas(const std::string& id, const UUID& workspaceID) override;
    std::optional<MCPCreatedSurface> createCanvas(const MCPCreateCanvasRequest& request) override;
    MCPSurfaceCloseOutcome deleteCanvas(const std::string& id, const UUID& scope) override;

    [[nodiscard]] std::optional<std::string> title(const std::string& id);
    [[nodiscard]] std::vector<CanvasListing> list();

  private:
    CanvasWorkspaceLibrary& library(const UUID& workspaceID);
    /// The workspace that holds the canvas, among all.
    std::optional<UUID> workspaceOf(const std::string& id);
    bool isWritten(CanvasWorkspaceLibrary& library, const std::string& id, std::string_view what);

    CanvasFileStore store_;
    const AgentDirectory& directory_;
    const Clock& clock_;
    HostTroubles& troubles_;
    std::mutex mutex_;
    std::map<UUID, CanvasWorkspaceLibrary> libraries_;
};

}  // namespace tarvo
