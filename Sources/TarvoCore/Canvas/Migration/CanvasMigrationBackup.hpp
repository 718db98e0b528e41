#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/Migration/CanvasMigrationJournal.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Copies of a workspace's files, and files that make room. A failure is the detail that a person is told.
///
/// A copy takes its place only when it is whole: what a crash leaves behind lies in the staging directory,
/// and is of no worth.
namespace CanvasMigrationBackup {

using File = CanvasMigrationJournal::BackedUpFile;
template <class T>
using Outcome = Result<T, std::string>;

/// The names of what a backup holds: all regular files of the workspace's directory but the migration's own.
/// Links and directories are not among them, and so neither the archive nor the trash.
[[nodiscard]] Outcome<std::vector<std::string>> backupSources(const CanvasMigrationLayout& layout);

/// Copies all sources and makes the copies the backup. One that is there already is set aside.
[[nodiscard]] Outcome<std::vector<File>> makeBackup(const CanvasMigrationLayout& layout);
/// Adds a file to the backup.
[[nodiscard]] Outcome<File> addToBackup(const CanvasMigrationLayout& layout, const std::string& name);

/// Copies the backup's files to where `putBack` takes them from; nothing else changes. Fails when one is not
/// as long as it was.
[[nodiscard]] Outcome<void> stageBackup(const CanvasMigrationLayout& layout, const std::vector<File>& files);
/// Puts a staged file into the workspace.
[[nodiscard]] Outcome<void> putBack(const CanvasMigrationLayout& layout, const std::string& name);

/// Moves files of the workspace out of the way, into one directory under the paths they had. It is made for
/// the first of them.
class SettingAside {
  public:
    explicit SettingAside(const CanvasMigrationLayout& layout) : layout_(layout) {}

    /// One that is not there is none to move.
    [[nodiscard]] Outcome<void> setAside(const std::filesystem::path& file);

    /// Empty as long as nothing was moved.
    [[nodiscard]] const std::filesystem::path& directory() const { return directory_; }
    [[nodiscard]] std::size_t fileCount() const { return fileCount_; }

  private:
    const CanvasMigrationLayout& layout_;
    std::filesystem::path directory_;
    std::size_t fileCount_ = 0;
};

/// Moves all files that carry the canvas's event history. After a crash on the way the canvas has an earlier
/// history, or none; never one with a gap.
[[nodiscard]] Outcome<void> setAsideHistory(SettingAside& aside, const std::filesystem::path& root,
                                            const std::string& token, const UUID& workspaceID);

}  // namespace CanvasMigrationBackup
}  // namespace tarvo
