#include "Configuration/FennimarkResolver.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "Configuration/LayerReader.hpp"
#include "Platform/StandardPath.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

ResolutionDiagnostic invalid(std::string_view noun, const std::string& key, const DefinitionIssue& issue,
                             const Provenance& provenance) {
    const auto severity = issue.severity == DefinitionIssue::Severity::error ? ResolutionSeverity::error
                                                                             : ResolutionSeverity::warning;
    return {ResolutionDiagnosticKind::invalidDefinition, severity,
            std::string(noun) + " \"" + key + "\": " + issue.message, provenance};
}

/// Lays one layer after another over what has been resolved so far.
class LayerFold {
  public:
    void apply(LayerUnit unit) {
        auto& diagnostics = config_.diagnostics;
        std::move(unit.diagnostics.begin(), unit.diagnostics.end(), std::back_inserter(diagnostics));
        for (auto& agent : unit.agents) replace(config_.agents, std::move(agent), "agent");
        for (auto& skill : unit.skills) replace(config_.skills, std::move(skill), "skill");
        for (auto& [filename, text, provenance] : unit.memory)
            config_.memory[filename].segments.push_back({std::move(text), std::move(provenance)});
        for (const auto& overlay : unit.settings)
            config_.settings = SettingsMerge::merge(std::move(config_.settings), overlay);
    }

    ResolvedConfig finish(std::vector<FennimarkLayer> layers, std::size_t proseByteCap) && {
        config_.layers = std::move(layers);
        for (const auto& [filename, prose] : config_.memory) {
            const auto byteCount = prose.byteCount();
            if (byteCount > proseByteCap) config_.warnings.push_back({filename, byteCount, proseByteCap});
        }
        return std::move(config_);
    }

  private:
    template <class Resolved, class Definition>
    void replace(std::map<std::string, Resolved>& resolved, LayerUnit::Entry<Definition>&& entry,
                 std::string_view noun) {
        for (const auto& issue : entry.definition.validate())
            config_.diagnostics.push_back(invalid(noun, entry.key, issue, entry.provenance));
        resolved.insert_or_assign(std::move(entry.key),
                                  Resolved{std::move(entry.definition), std::move(entry.provenance)});
    }

    ResolvedConfig config_;
};

}  // namespace

FennimarkResolver::FennimarkResolver(const FennimarkFileSystem& fileSystem, Options options)
    : fs_(fileSystem), options_(std::move(options)) {}

std::vector<Path> FennimarkResolver::projectChain(const Path& cwd) const {
    std::vector<Path> chain;
    for (auto directory = standardPath(cwd); chain.size() < maxChainLength;) {
        chain.push_back(directory);
        if (fs_.markerExists(directory / options_.projectRootMarker)) break;
        auto parent = directory.parent_path();
        if (parent == directory) return {chain.front()};
        directory = std::move(parent);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::vector<FennimarkLayer> FennimarkResolver::discoverLayers(const Path& cwd) const {
    std::vector<FennimarkLayer> layers;
    const auto appendIfThere = [&](ResolutionTier tier, const Path& parent, std::int64_t depth) {
        auto directory = parent / FennimarkScaffold::directoryName;
        if (fs_.directoryExists(directory)) layers.push_back({tier, std::move(directory), depth});
    };
    if (options_.builtinDefaults) layers.push_back({ResolutionTier::builtin, std::nullopt, 0});
    if (!options_.homeDirectory.empty())
        appendIfThere(ResolutionTier::personal, standardPath(options_.homeDirectory), 0);
    std::int64_t depth = 0;
    for (const auto& directory : projectChain(cwd))
        appendIfThere(ResolutionTier::projectLocal, directory, depth++);
    if (options_.orgLayer) layers.push_back({ResolutionTier::orgManaged, std::nullopt, 0});
    return layers;
}

ResolvedConfig FennimarkResolver::resolve(const Path& cwd) const {
    auto layers = discoverLayers(cwd);
    LayerFold fold;
    for (const auto& layer : layers) {
        const LayerReader reader(fs_, layer);
        switch (layer.tier) {
            case ResolutionTier::builtin:
                fold.apply(reader.readInjected(*options_.builtinDefaults));
                break;
            case ResolutionTier::orgManaged:
                fold.apply(reader.readInjected(*options_.orgLayer));
                break;
            case ResolutionTier::personal:
            case ResolutionTier::projectLocal:
                fold.apply(reader.readDirectory());
                break;
        }
    }
    return std::move(fold).finish(std::move(layers), options_.proseByteCap);
}

}  // namespace tarvo
