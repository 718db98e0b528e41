#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/DirectoryWatcher.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// Where the configuration of a project comes from on the disk: the layers that there are and those that
/// there could be.
class ProjectSources {
  public:
    struct Request {
        std::filesystem::path home{};
        /// Layers that are handed in: directories laid out like a `.fennimark`.
        std::vector<std::filesystem::path> injectedLayers{};
    };

    ProjectSources(const ProviderResolvedInput& input, const Request& request);

    /// Where something would have to change for the configuration to change.
    [[nodiscard]] std::vector<WatchedDirectory> watched() const;
    /// What cannot be read and is not among the input's diagnostics: directories that exist and cannot be
    /// looked into, which resolving takes for empty ones, and files of the layers that are handed in. Each is
    /// one line for a person.
    [[nodiscard]] std::vector<std::string> unreadable() const;

  private:
    /// The directories that may hold a layer: the home, and those of the project from `cwd` upwards.
    std::vector<std::filesystem::path> parents_;
    std::vector<std::filesystem::path> layers_;
    std::vector<std::filesystem::path> injectedLayers_;
};

}  // namespace tarvo
