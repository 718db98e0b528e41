#include <optional>

#include "Commands.hpp"

namespace tarvo::commands {
namespace {

/// From wherever it is run later, the same file is meant.
std::optional<std::filesystem::path> given(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    return std::filesystem::absolute(path).lexically_normal();
}

}  // namespace

ProjectMaterializer projectMaterializer(const HostPaths& paths, const ProjectOptions& options) {
    const auto emitScript = given(options.emitScript);
    return ProjectMaterializer(
        {.home = paths.home,
         .orgLayerRoot = given(options.orgLayer),
         .builtinDefaultsRoot = given(options.builtinLayer),
         .emitScriptPath = emitScript ? std::optional(emitScript->native()) : std::nullopt,
         .options = {.preferSymlinks = options.prefersSymlinks}});
}

}  // namespace tarvo::commands
