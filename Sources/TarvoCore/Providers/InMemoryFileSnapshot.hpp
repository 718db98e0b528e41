#pragma once

#include <map>
#include <set>

#include "Providers/FileSnapshot.hpp"

namespace tarvo {

/// Files that are made up, to plan for without a disk.
struct InMemoryFileSnapshot final : FileSnapshot {
    std::map<std::filesystem::path, std::string> files;
    std::set<std::filesystem::path> directories;
    /// Where each link leads; a relative target is taken from the link's directory.
    std::map<std::filesystem::path, std::filesystem::path> symlinks;

    [[nodiscard]] bool fileExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool directoryExists(const std::filesystem::path& at) const override;
    [[nodiscard]] bool isSymlink(const std::filesystem::path& at) const override;
    [[nodiscard]] std::optional<std::string_view> readFile(const std::filesystem::path& at) const override;

  private:
    /// Behind all links; nothing for a loop.
    [[nodiscard]] std::optional<std::filesystem::path> destination(std::filesystem::path at) const;
};

}  // namespace tarvo
