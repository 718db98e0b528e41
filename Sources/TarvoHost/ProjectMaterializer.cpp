#include "TarvoHost/ProjectMaterializer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Configuration/ProjectFileSystem.hpp"
#include "Providers/HomeDirectoryGuard.hpp"
#include "Providers/LiveFileSnapshot.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

/// The path without links, as far as it exists.
Path resolvedPath(const Path& path) {
    std::error_code failed;
    auto resolved = std::filesystem::weakly_canonical(path, failed);
    return failed ? std::filesystem::absolute(path).lexically_normal() : resolved;
}

/// A layer's own directory and the four places in it that are read.
void addLayer(std::vector<WatchedDirectory>& sources, const Path& layer) {
    using namespace FennimarkScaffold;
    const auto names = {agentsDirName, skillsDirName, memoryDirName, settingsFileName, localSettingsFileName};
    sources.push_back({layer, {names.begin(), names.end()}});
    for (const auto name : {agentsDirName, skillsDirName, memoryDirName}) sources.push_back({layer / name});
    for (const auto& skill : FennimarkFileSystem::live().listDirectories(layer / skillsDirName))
        sources.push_back({skill, {std::string(skillManifestFileName)}});
}

}  // namespace

ProjectMaterializer::ProjectMaterializer(Setup setup) : setup_(std::move(setup)) {
    setup_.home = resolvedPath(setup_.home);
}

std::filesystem::path ProjectMaterializer::projectRoot(const Path& cwd) const {
    return FennimarkProviderMaterializer::projectRoot(resolvedPath(cwd), FennimarkFileSystem::live(),
                                                      FennimarkScaffold::defaultProjectRootMarker,
                                                      setup_.home);
}

ProviderResolvedInput ProjectMaterializer::resolve(const Path& cwd) const {
    const FennimarkProviderMaterializer::InputRequest request{
        .cwd = resolvedPath(cwd),
        .homeDirectory = setup_.home,
        .orgLayerRoot = setup_.orgLayerRoot,
        .builtinDefaultsRoot = setup_.builtinDefaultsRoot};
    const auto root = projectRoot(request.cwd);
    const auto opened = RootDirectory::open(root);
    // A home is nobody else's: its links are the person's own.
    if (!opened || refusal(root))
        return FennimarkProviderMaterializer::resolveInput(request, FennimarkFileSystem::live());
    return FennimarkProviderMaterializer::resolveInput(request, ProjectFileSystem(*opened));
}

std::vector<WatchedDirectory> ProjectMaterializer::sources(const ProviderResolvedInput& input) const {
    const std::string folder(FennimarkScaffold::directoryName);
    const std::string marker(FennimarkScaffold::defaultProjectRootMarker);
    std::vector<WatchedDirectory> sources{{setup_.home, {folder}}};
    // A layer may come to be in any directory of the project, and the project itself may end elsewhere.
    for (auto directory = input.cwd;; directory = directory.parent_path()) {
        sources.push_back({directory, {folder, marker}});
        if (directory == input.projectRoot || directory == directory.parent_path()) break;
    }
    for (const auto& layer : input.layers) {
        if (layer.root) addLayer(sources, *layer.root);
    }
    for (const auto& root : {setup_.orgLayerRoot, setup_.builtinDefaultsRoot}) {
        if (root) addLayer(sources, *root);
    }
    return sources;
}

std::vector<MaterializationPlan> ProjectMaterializer::plans(const ProviderResolvedInput& input,
                                                            const RootDirectory& root) const {
    return FennimarkProviderMaterializer::plans(input, LiveFileSnapshot(root), setup_.options,
                                                setup_.emitScriptPath);
}

Result<std::vector<MaterializationPlan>, std::string> ProjectMaterializer::plans(
    const ProviderResolvedInput& input) const {
    const auto root = RootDirectory::open(input.projectRoot);
    if (!root) return failure(root.error().message());
    return plans(input, *root);
}

std::optional<std::string> ProjectMaterializer::refusal(const Path& projectRoot) const {
    const auto root = resolvedPath(projectRoot);
    if (!HomeDirectoryGuard::isHomeOrAncestor(root, setup_.home)) return std::nullopt;
    return root.native() + " is your home directory or lies above it, so it is nobody's project. Go to the " +
           "directory of a project first.";
}

Result<ProjectMaterializer::Outcomes, std::string> ProjectMaterializer::materialize(const Path& cwd) const {
    return apply(resolve(cwd));
}

Result<RootDirectory, std::string> ProjectMaterializer::openRoot(const ProviderResolvedInput& input) const {
    if (auto refused = refusal(input.projectRoot)) return failure(*std::move(refused));
    auto root = RootDirectory::open(input.projectRoot);
    if (!root) return failure(root.error().message());
    return *std::move(root);
}

Result<ProjectMaterializer::Outcomes, std::string> ProjectMaterializer::apply(
    const ProviderResolvedInput& input) const {
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    return FennimarkProviderMaterializer::materialize(input, setup_.options, setup_.emitScriptPath, *root);
}

Result<ProjectMaterializer::Outcomes, std::string> ProjectMaterializer::preview(
    const ProviderResolvedInput& input) const {
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    const MaterializationExecutor executor(*root);
    Outcomes outcomes;
    for (const auto& plan : plans(input, *root)) outcomes.push_back(executor.preview(plan));
    return outcomes;
}

Result<ProjectMaterializer::Leftovers, std::string> ProjectMaterializer::leftovers(
    const ProviderResolvedInput& input) const {
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    return ProviderLeftovers::find(plans(input, *root), *root);
}

Result<MaterializationExecutor::Outcome, std::string> ProjectMaterializer::prune(
    const ProviderResolvedInput& input) const {
    const auto isUnreadable = [](const ProviderDiagnosticRef& diagnostic) {
        return diagnostic.kind == wireWord(ResolutionDiagnosticKind::unreadableFile);
    };
    if (std::any_of(input.diagnostics.begin(), input.diagnostics.end(), isUnreadable))
        return failure(
            std::string("Nothing was pruned: a source could not be read, and what it asks for is not "
                        "known (see tarvo doctor)."));
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    return ProviderLeftovers::remove(ProviderLeftovers::find(plans(input, *root), *root), *root);
}

}  // namespace tarvo
