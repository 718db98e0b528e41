#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "Agents/DefinitionSource.hpp"
#include "Configuration/FennimarkFileSystem.hpp"
#include "Configuration/FennimarkScaffold.hpp"
#include "Configuration/InjectedLayer.hpp"
#include "Configuration/ResolvedConfig.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo::FennimarkProviderMaterializer {

/// The directory that files are written into: the nearest one at or above `forCwd` that holds the marker, or
/// else `forCwd`. A marker in the home directory or above it does not count.
[[nodiscard]] std::filesystem::path projectRoot(const std::filesystem::path& forCwd,
                                                const FennimarkFileSystem& fileSystem,
                                                std::string_view marker,
                                                const std::filesystem::path& homeDirectory);

struct InputRequest {
    std::filesystem::path cwd;
    std::filesystem::path homeDirectory;
    /// Directories laid out like `.fennimark`.
    std::optional<std::filesystem::path> orgLayerRoot{};
    std::optional<std::filesystem::path> builtinDefaultsRoot{};
};

/// The configuration in force for a working directory. Never fails: what is wrong is among the diagnostics.
[[nodiscard]] ProviderResolvedInput resolveInput(const InputRequest& request,
                                                 const FennimarkFileSystem& fileSystem);

/// A resolved configuration, flat and in order.
[[nodiscard]] ProviderResolvedInput providerInput(ResolvedConfig&& config, std::filesystem::path cwd,
                                                  std::filesystem::path projectRoot);

/// What a directory laid out like `.fennimark` holds. Files that cannot be read are left out.
[[nodiscard]] InjectedLayer loadInjectedTier(const std::filesystem::path& from,
                                             const FennimarkFileSystem& fileSystem,
                                             const DefinitionSource& source);

}  // namespace tarvo::FennimarkProviderMaterializer
