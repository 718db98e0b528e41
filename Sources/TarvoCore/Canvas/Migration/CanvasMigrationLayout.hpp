#pragma once

#include <filesystem>
#include <string_view>

#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Where a workspace keeps what its migration needs.
class CanvasMigrationLayout {
  public:
    static constexpr std::string_view directoryName = ".migration";
    static constexpr std::string_view selectionName = ".canvas-engine.json";

    CanvasMigrationLayout(const std::filesystem::path& root, const UUID& workspaceID);

    [[nodiscard]] const std::filesystem::path& workspace() const { return workspace_; }
    [[nodiscard]] std::filesystem::path selection() const { return workspace_ / selectionName; }
    [[nodiscard]] std::filesystem::path directory() const { return workspace_ / directoryName; }
    [[nodiscard]] std::filesystem::path journal() const { return directory() / "journal.json"; }
    [[nodiscard]] std::filesystem::path backup() const { return directory() / "backup"; }
    /// There from before a restore moves its first file until it has ended.
    [[nodiscard]] std::filesystem::path restoreMark() const { return directory() / "restoring"; }
    /// Where copies are made before they take their place, in a backup or in the workspace.
    [[nodiscard]] std::filesystem::path staging() const { return directory() / "staging"; }

    /// The migration's directory, made if need be. A link in its place fails with ENOTDIR.
    [[nodiscard]] Result<void, FileError> makeDirectory() const;
    /// Makes the first `superseded-<n>`, counting from 1, that does not exist.
    [[nodiscard]] Result<std::filesystem::path, FileError> nextSupersededDirectory() const;

    /// Removes from the workspace and from the migration's own files what writes that were killed left.
    /// Nobody may be writing there.
    void removeUnfinishedWrites() const;

    /// Whether an entry of the workspace's directory is none of the canvases'.
    [[nodiscard]] static bool isExcludedFromBackup(std::string_view name);

  private:
    std::filesystem::path workspace_;
};

}  // namespace tarvo
