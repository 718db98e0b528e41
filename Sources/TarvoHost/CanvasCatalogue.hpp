#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/CanvasNames.hpp"
#include "TarvoHost/HostPaths.hpp"

namespace tarvo {

/// A canvas that lies on the disk, and who keeps it.
struct CanvasOnDisk {
    CanvasName name;
    /// What its files are called by.
    std::string token;
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;
    /// The scene; it need not exist, and lies under another name than the token makes when somebody dropped
    /// it there.
    std::filesystem::path scene;
    /// A restore of its workspace was cut short.
    bool isRestoreUnfinished = false;

    [[nodiscard]] CanvasAddress address() const { return {name.id, name.workspaceID}; }
};

/// The canvases of a stopped host. Looking changes no file.
class CanvasCatalogue {
  public:
    /// Reads who there is; canvases of a workspace that the host does not know are there too.
    CanvasCatalogue(const HostPaths& paths, const Clock& clock);

    [[nodiscard]] const std::filesystem::path& root() const { return files_.root(); }
    [[nodiscard]] const CanvasFileStore& files() const { return files_; }
    [[nodiscard]] const std::vector<WorkspaceRecord>& workspaces() const { return workspaces_; }
    [[nodiscard]] const std::vector<CanvasOnDisk>& canvases() const { return canvases_; }
    /// Removes what writes that were killed left; the host's lock must be held.
    void removeUnfinishedWrites() const;
    /// What a person should know of it, one line each.
    [[nodiscard]] const std::vector<std::string>& notices() const { return notices_; }

    /// As `CanvasNames` tells; an empty workspace is none.
    [[nodiscard]] Result<CanvasOnDisk, std::string> find(const std::string& canvas,
                                                         const std::string& workspace) const;

  private:
    void readWorkspaces(const HostPaths& paths);
    void readCanvases(const WorkspaceRecord& workspace, CanvasStorageEngine engine, bool isRestoreUnfinished);

    CanvasFileStore files_;
    std::vector<WorkspaceRecord> workspaces_;
    std::vector<CanvasOnDisk> canvases_;
    std::vector<std::string> notices_;
};

}  // namespace tarvo
