#include "MCP/MCPBinaryLocator.hpp"

#include <vector>

#include "Platform/ExecutableSearch.hpp"

namespace tarvo {

std::optional<std::filesystem::path> MCPBinaryLocator::locate(const Places& places) const {
    std::vector<std::filesystem::path> candidates;
    if (const auto named = places.environment(environmentOverrideKey.c_str()))
        candidates.emplace_back(*named);
    candidates.push_back(places.homeDirectory / installedRelativePath);
    if (places.bundleResourcesDirectory)
        candidates.push_back(*places.bundleResourcesDirectory / bundledRelativePath);
    for (const auto& directory : searchPathDirectories(places.environment("PATH").value_or("")))
        candidates.push_back(directory / binaryName);
    for (const auto& candidate : candidates) {
        if (places.isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace tarvo
