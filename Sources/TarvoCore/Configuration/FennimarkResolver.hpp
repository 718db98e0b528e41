#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Configuration/FennimarkFileSystem.hpp"
#include "Configuration/FennimarkLayer.hpp"
#include "Configuration/FennimarkScaffold.hpp"
#include "Configuration/InjectedLayer.hpp"
#include "Configuration/ResolvedConfig.hpp"
#include "Configuration/SettingsMerge.hpp"

namespace tarvo {

/// Tells which agents, skills, memory and settings are in force for a working directory, and where each came
/// from. It reads through the file system it is given, writes nothing and keeps nothing between calls; any
/// thread may call it.
class FennimarkResolver {
  public:
    /// The directories that the walk upwards looks at.
    static constexpr std::size_t maxChainLength = 256;

    struct Options {
        std::string projectRootMarker{FennimarkScaffold::defaultProjectRootMarker};
        /// Where the personal `.fennimark` lies; without one there is no personal layer.
        std::filesystem::path homeDirectory{};
        std::size_t proseByteCap = FennimarkScaffold::defaultProseByteCap;
        std::optional<OrgPolicyLayer> orgLayer{};
        std::optional<BuiltinDefaults> builtinDefaults{};
    };

    /// The file system must outlive the resolver.
    FennimarkResolver(const FennimarkFileSystem& fileSystem, Options options);

    /// The layers that exist, lowest precedence first: built-in, personal, the project's directories from the
    /// repository's root down to `cwd`, org-managed. Outside a repository the project is `cwd` alone. Dots in
    /// `cwd` are resolved as text, links are not.
    [[nodiscard]] std::vector<FennimarkLayer> discoverLayers(const std::filesystem::path& cwd) const;

    /// All layers over one another. Never fails: what is damaged is left out and told of in `diagnostics`. A
    /// definition that is invalid stays in force and is told of as well.
    [[nodiscard]] ResolvedConfig resolve(const std::filesystem::path& cwd) const;

    /// See `SettingsMerge::merge`.
    [[nodiscard]] static ResolvedSettings mergeSettings(ResolvedSettings base, const SettingsOverlay& overlay,
                                                        std::string_view path = {}) {
        return SettingsMerge::merge(std::move(base), overlay, path);
    }
    /// See `SettingsMerge::leafPaths`.
    [[nodiscard]] static std::vector<std::string> leafPaths(const JSONValue& of,
                                                            std::string_view prefix = {}) {
        return SettingsMerge::leafPaths(of, prefix);
    }

  private:
    [[nodiscard]] std::vector<std::filesystem::path> projectChain(const std::filesystem::path& cwd) const;

    const FennimarkFileSystem& fs_;
    Options options_;
};

}  // namespace tarvo
