#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tarvo {

/// Where a program of ours is, for whoever has to write its path into another program's configuration.
struct MCPBinaryLocator {
    static constexpr const char* notInstalledMessage =
        "tarvo-mcp is not installed.\n"
        "Install it: scripts/install-mcp-server.sh\n"
        "Or set FENNIMARK_MCP_BIN to a built tarvo-mcp binary.";

    // The bridge is what is looked for unless these say otherwise.
    std::string binaryName = "tarvo-mcp";
    std::string environmentOverrideKey = "FENNIMARK_MCP_BIN";
    /// Below the home directory.
    std::string installedRelativePath = ".fennimark/tarvo/bin/tarvo-mcp";
    /// Below the resources of an application bundle.
    std::string bundledRelativePath = "bin/tarvo-mcp";

    using Environment = std::function<std::optional<std::string>(const char* name)>;
    using FileTest = std::function<bool(const std::filesystem::path&)>;

    struct Places {
        Environment environment{};
        std::filesystem::path homeDirectory{};
        std::optional<std::filesystem::path> bundleResourcesDirectory{};
        FileTest isExecutableFile{};
    };

    /// The first that can be run of: what the environment names, the installed one, the bundled one, and one
    /// on the search path. When there is none, `notInstalledMessage` tells the person what to do.
    [[nodiscard]] std::optional<std::filesystem::path> locate(const Places& places) const;
};

}  // namespace tarvo
