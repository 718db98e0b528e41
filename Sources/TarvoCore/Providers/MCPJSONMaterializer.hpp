#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationPlan.hpp"

namespace tarvo {

/// Registers the bridge with outside tools that read a JSON file of MCP servers from the home directory.
/// Other servers and members of the file are kept.
namespace MCPJSONMaterializer {

/// The key of our entry.
inline constexpr std::string_view serverName = "tarvo";

inline constexpr std::array<std::string_view, 3> supportedProviderIDs{"cursor", "antigravity", "kimi"};

/// Nothing for a provider that is not supported.
[[nodiscard]] std::optional<std::filesystem::path> configPath(std::string_view forProviderID,
                                                              const std::filesystem::path& homeDirectory);

/// No operations when the entry is there already; refusals are notes. `provider` of the plan is the
/// identifier.
[[nodiscard]] MaterializationPlan connectPlan(std::string_view providerID,
                                              const std::filesystem::path& tarvoMCPPath,
                                              const std::filesystem::path& configPath,
                                              const FileSnapshot& snapshot);

/// No operations when there is no entry; a file that cannot be understood is a note.
[[nodiscard]] MaterializationPlan disconnectPlan(std::string_view providerID,
                                                 const std::filesystem::path& configPath,
                                                 const FileSnapshot& snapshot);

}  // namespace MCPJSONMaterializer
}  // namespace tarvo
