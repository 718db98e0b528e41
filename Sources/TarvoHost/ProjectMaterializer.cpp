#include "TarvoHost/ProjectMaterializer.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Configuration/LayerReader.hpp"
#include "Configuration/ProjectFileSystem.hpp"
#include "Platform/Files.hpp"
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

/// What a link leads to is a source as well, wherever it lies.
void addTarget(std::vector<WatchedDirectory>& sources, const Path& file) {
    std::error_code failed;
    if (!std::filesystem::is_symlink(file, failed)) return;
    const auto target = resolvedPath(file);
    sources.push_back({target.parent_path(), {target.filename().native()}});
}

/// A layer's own directory and the places in it that are read.
void addLayer(std::vector<WatchedDirectory>& sources, const Path& layer) {
    using namespace FennimarkScaffold;
    const auto& disk = FennimarkFileSystem::live();
    const auto names = {agentsDirName, skillsDirName, memoryDirName, settingsFileName, localSettingsFileName};
    sources.push_back({layer, {names.begin(), names.end()}});
    for (const auto name : {settingsFileName, localSettingsFileName}) addTarget(sources, layer / name);
    for (const auto name : {agentsDirName, memoryDirName}) {
        sources.push_back({layer / name});
        for (const auto& file : disk.listFiles(layer / name)) addTarget(sources, file);
    }
    sources.push_back({layer / skillsDirName});
    for (const auto& skill : disk.listDirectories(layer / skillsDirName)) {
        sources.push_back({skill, {std::string(skillManifestFileName)}});
        addTarget(sources, skill / skillManifestFileName);
    }
}

/// Why the names in a directory cannot be had although there is one, or something in its place.
std::optional<std::string> obstacle(const Path& directory) {
    std::error_code failed;
    const auto listed = listDirectory(directory);
    if (listed) return std::nullopt;
    const auto type = std::filesystem::symlink_status(directory, failed).type();
    if (type == std::filesystem::file_type::not_found) return std::nullopt;
    return listed.error().message();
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

std::vector<Path> ProjectMaterializer::layerParents(const ProviderResolvedInput& input) const {
    std::vector<Path> parents{setup_.home};
    for (auto directory = input.cwd;; directory = directory.parent_path()) {
        parents.push_back(directory);
        if (directory == input.projectRoot || directory == directory.parent_path()) return parents;
    }
}

std::vector<Path> ProjectMaterializer::layerDirectories(const ProviderResolvedInput& input) const {
    std::vector<Path> directories;
    for (const auto& parent : layerParents(input))
        directories.push_back(parent / FennimarkScaffold::directoryName);
    // Resolving may go further up than the project's root.
    for (const auto& layer : input.layers) {
        if (layer.root) directories.emplace_back(*layer.root);
    }
    for (const auto& root : {setup_.orgLayerRoot, setup_.builtinDefaultsRoot}) {
        if (root) directories.push_back(*root);
    }
    std::sort(directories.begin(), directories.end());
    directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
    return directories;
}

std::vector<WatchedDirectory> ProjectMaterializer::sources(const ProviderResolvedInput& input) const {
    // A layer may come to be in any of these, and the project itself may end elsewhere.
    std::vector<WatchedDirectory> sources;
    // Each may go and come back, and only its parent tells that it has come.
    const auto addName = [&](const Path& path) {
        if (path.has_relative_path()) sources.push_back({path.parent_path(), {path.filename().native()}});
    };
    for (const auto& parent : layerParents(input)) {
        sources.push_back({parent, {std::string(FennimarkScaffold::defaultProjectRootMarker)}});
        addName(parent);
    }
    for (const auto& layer : layerDirectories(input)) {
        addName(layer);
        addLayer(sources, layer);
    }
    return sources;
}

std::vector<std::string> ProjectMaterializer::unreadableSources(const ProviderResolvedInput& input) const {
    std::vector<std::string> lines;
    const auto look = [&](const Path& directory) {
        if (auto line = obstacle(directory)) lines.push_back(*std::move(line));
    };
    for (const auto& layer : layerDirectories(input)) {
        look(layer);
        for (const auto name : {FennimarkScaffold::agentsDirName, FennimarkScaffold::skillsDirName,
                                FennimarkScaffold::memoryDirName})
            look(layer / name);
        for (const auto& skill :
             FennimarkFileSystem::live().listDirectories(layer / FennimarkScaffold::skillsDirName))
            look(skill);
    }
    // What is handed in is read without a word about its files.
    for (const auto& root : {setup_.orgLayerRoot, setup_.builtinDefaultsRoot}) {
        if (!root) continue;
        if (!directoryExists(*root)) lines.push_back(root->native() + " is no directory.");
        const FennimarkLayer layer{ResolutionTier::orgManaged, *root, 0};
        for (const auto& diagnostic :
             LayerReader(FennimarkFileSystem::live(), layer).readDirectory().diagnostics)
            lines.push_back(diagnostic.message + " in " + root->native());
    }
    return lines;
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
        unreadableSources(input).empty())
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
