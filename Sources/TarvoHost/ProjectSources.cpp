#include "TarvoHost/ProjectSources.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "Configuration/FennimarkFileSystem.hpp"
#include "Configuration/FennimarkScaffold.hpp"
#include "Configuration/LayerReader.hpp"
#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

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

ProjectSources::ProjectSources(const ProviderResolvedInput& input, const Request& request)
    : parents_{request.home}, injectedLayers_(request.injectedLayers) {
    for (auto directory = input.cwd;; directory = directory.parent_path()) {
        parents_.push_back(directory);
        if (directory == input.projectRoot || directory == directory.parent_path()) break;
    }
    for (const auto& parent : parents_) layers_.push_back(parent / FennimarkScaffold::directoryName);
    // Resolving may go further up than the project's root.
    for (const auto& layer : input.layers) {
        if (layer.root) layers_.emplace_back(*layer.root);
    }
    layers_.insert(layers_.end(), injectedLayers_.begin(), injectedLayers_.end());
    std::sort(layers_.begin(), layers_.end());
    layers_.erase(std::unique(layers_.begin(), layers_.end()), layers_.end());
}

std::vector<WatchedDirectory> ProjectSources::watched() const {
    std::vector<WatchedDirectory> watched;
    // Each may go and come back, and only its parent tells that it has come.
    const auto addName = [&](const Path& path) {
        if (path.has_relative_path()) watched.push_back({path.parent_path(), {path.filename().native()}});
    };
    for (const auto& parent : parents_) {
        // The project itself may come to end elsewhere.
        watched.push_back({parent, {std::string(FennimarkScaffold::defaultProjectRootMarker)}});
        addName(parent);
    }
    for (const auto& layer : layers_) {
        addName(layer);
        addLayer(watched, layer);
    }
    return watched;
}

std::vector<std::string> ProjectSources::unreadable() const {
    std::vector<std::string> lines;
    const auto look = [&](const Path& directory) {
        if (auto line = obstacle(directory)) lines.push_back(*std::move(line));
    };
    for (const auto& layer : layers_) {
        const auto skills = layer / FennimarkScaffold::skillsDirName;
        for (const auto& directory : {layer, layer / FennimarkScaffold::agentsDirName, skills,
                                      layer / FennimarkScaffold::memoryDirName})
            look(directory);
        for (const auto& skill : FennimarkFileSystem::live().listDirectories(skills)) look(skill);
    }
    // What is handed in is read without a word about its files.
    for (const auto& root : injectedLayers_) {
        if (!directoryExists(root)) lines.push_back(root.native() + " is no directory.");
        const FennimarkLayer layer{ResolutionTier::orgManaged, root, 0};
        for (const auto& diagnostic :
             LayerReader(FennimarkFileSystem::live(), layer).readDirectory().diagnostics)
            lines.push_back(diagnostic.message + " in " + root.native());
    }
    return lines;
}

}  // namespace tarvo
