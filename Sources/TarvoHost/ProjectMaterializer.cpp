#include "TarvoHost/ProjectMaterializer.hpp"

#include <algorithm>
#include <utility>

#include "Configuration/ProjectFileSystem.hpp"
#include "Platform/StandardPath.hpp"
#include "Providers/HomeDirectoryGuard.hpp"
#include "Providers/LiveFileSnapshot.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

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

ProjectSources ProjectMaterializer::sources(const ProviderResolvedInput& input) const {
    ProjectSources::Request request{.home = setup_.home};
    for (const auto& root : {setup_.orgLayerRoot, setup_.builtinDefaultsRoot}) {
        if (root) request.injectedLayers.push_back(*root);
    }
    return ProjectSources(input, request);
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
    const ProviderResolvedInput& input, const Outcomes& outcomes) const {
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    return ProviderLeftovers::find(outcomes, *root);
}

std::optional<std::string> ProjectMaterializer::objectionToPruning(const ProviderResolvedInput& input) const {
    const auto isUnreadable = [](const ProviderDiagnosticRef& diagnostic) {
        return diagnostic.kind == wireWord(ResolutionDiagnosticKind::unreadableFile);
    };
    if (std::none_of(input.diagnostics.begin(), input.diagnostics.end(), isUnreadable) &&
        sources(input).unreadable().empty())
        return std::nullopt;
    return "Nothing was pruned: a source could not be read, and what it asks for is not known (see tarvo "
           "doctor).";
}

Result<MaterializationExecutor::Outcome, std::string> ProjectMaterializer::prune(
    const ProviderResolvedInput& input, const Leftovers& leftovers) const {
    if (auto objection = objectionToPruning(input)) return failure(*std::move(objection));
    const auto root = openRoot(input);
    if (!root) return failure(root.error());
    return ProviderLeftovers::remove(leftovers, *root);
}

Result<MaterializationExecutor::Outcome, std::string> ProjectMaterializer::previewPrune(
    const ProviderResolvedInput& input, const Leftovers& leftovers) const {
    if (auto objection = objectionToPruning(input)) return failure(*std::move(objection));
    if (const auto root = openRoot(input); !root) return failure(root.error());
    MaterializationExecutor::Outcome outcome;
    for (const auto& leftover : leftovers) outcome.applied.push_back(leftover.path.native());
    return outcome;
}

}  // namespace tarvo
