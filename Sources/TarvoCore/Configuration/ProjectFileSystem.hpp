#pragma once

#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/RootDirectory.hpp"

namespace tarvo {

/// The disk, where the files of a project are read from within it only. A repository comes from anywhere, and
/// what its configuration says ends up in prompts and in files that are committed: a link in it must not
/// fetch what lies elsewhere on the machine. Links within the project are followed; outside the project this
/// is `LiveFennimarkFileSystem`.
class ProjectFileSystem final : public FennimarkFileSystem {
  public:
    /// The root must outlive it.
    explicit ProjectFileSystem(const RootDirectory& root) : root_(root) {}

    [[nodiscard]] bool directoryExists(const std::filesystem::path& path) const override {
        return disk_.directoryExists(path);
    }
    [[nodiscard]] bool fileExists(const std::filesystem::path& path) const override {
        return disk_.fileExists(path);
    }
    [[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& path) const override;
    [[nodiscard]] std::vector<std::filesystem::path> listFiles(
        const std::filesystem::path& in) const override {
        return disk_.listFiles(in);
    }
    [[nodiscard]] std::vector<std::filesystem::path> listDirectories(
        const std::filesystem::path& in) const override {
        return disk_.listDirectories(in);
    }

  private:
    const RootDirectory& root_;
    LiveFennimarkFileSystem disk_;
};

}  // namespace tarvo
