#include "Providers/ProviderInput.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "Configuration/FennimarkResolver.hpp"
#include "Configuration/LayerReader.hpp"
#include "Platform/StandardPath.hpp"
#include "Providers/HomeDirectoryGuard.hpp"

namespace tarvo {
namespace {

ProviderProvenanceRef reference(const Provenance& provenance) {
    return {static_cast<std::int64_t>(provenance.tier), std::string(label(provenance.tier)),
            provenance.sourcePath ? std::optional(provenance.sourcePath->native()) : std::nullopt,
            provenance.depth};
}

ProviderLayerRef reference(const FennimarkLayer& layer) {
    return {static_cast<std::int64_t>(layer.tier), std::string(label(layer.tier)),
            layer.directory ? std::optional(layer.directory->native()) : std::nullopt, layer.depth};
}

ProviderWarningRef reference(const BudgetWarning& warning) {
    return {
        "byteCap",
        fmt::format("'{}' is {} bytes, over the {}-byte cap. Providers may truncate; consider trimming it.",
                    warning.scope, warning.byteCount, warning.capBytes),
        warning.byteCount, warning.capBytes};
}

ProviderDiagnosticRef reference(const ResolutionDiagnostic& diagnostic) {
    auto provenance = reference(diagnostic.provenance);
    return {std::string(wireWord(diagnostic.kind)),
            std::string(wireWord(diagnostic.severity)),
            diagnostic.message,
            provenance.tier,
            std::move(provenance.tierLabel),
            std::move(provenance.sourcePath)};
}

ProviderMemoryFile memoryFile(const std::string& filename, const ResolvedProse& prose) {
    ProviderMemoryFile file{filename, prose.joined(), prose.byteCount(), {}};
    for (const auto& segment : prose.segments) file.segments.push_back(reference(segment.provenance));
    return file;
}

}  // namespace

std::filesystem::path FennimarkProviderMaterializer::projectRoot(const std::filesystem::path& forCwd,
                                                                 const FennimarkFileSystem& fileSystem,
                                                                 std::string_view marker,
                                                                 const std::filesystem::path& homeDirectory) {
    auto cwd = standardPath(forCwd);
    for (auto current = cwd; current != current.root_path(); current = current.parent_path()) {
        if (HomeDirectoryGuard::isHomeOrAncestor(current, homeDirectory)) break;
        if (fileSystem.markerExists(current / marker)) return current;
    }
    return cwd;
}

ProviderResolvedInput FennimarkProviderMaterializer::resolveInput(const InputRequest& request,
                                                                  const FennimarkFileSystem& fileSystem) {
    constexpr auto marker = FennimarkScaffold::defaultProjectRootMarker;
    const auto injected = [&](const std::filesystem::path& root) {
        return loadInjectedTier(root, fileSystem, {DefinitionSource::Builtin{}});
    };
    FennimarkResolver::Options options{.projectRootMarker = std::string(marker),
                                       .homeDirectory = request.homeDirectory,
                                       .proseByteCap = FennimarkScaffold::defaultProseByteCap};
    if (request.orgLayerRoot) options.orgLayer = OrgPolicyLayer{injected(*request.orgLayerRoot)};
    if (request.builtinDefaultsRoot)
        options.builtinDefaults = BuiltinDefaults{injected(*request.builtinDefaultsRoot)};
    return providerInput(FennimarkResolver(fileSystem, std::move(options)).resolve(request.cwd),
                         standardPath(request.cwd),
                         projectRoot(request.cwd, fileSystem, marker, request.homeDirectory));
}

ProviderResolvedInput FennimarkProviderMaterializer::providerInput(ResolvedConfig&& config,
                                                                   std::filesystem::path cwd,
                                                                   std::filesystem::path projectRoot) {
    ProviderResolvedInput input;
    input.cwd = std::move(cwd);
    input.projectRoot = std::move(projectRoot);
    for (auto& [stem, agent] : config.agents)
        input.agents.push_back({stem, std::move(agent.definition), agent.provenance.tier,
                                std::move(agent.provenance.sourcePath)});
    for (auto& [name, skill] : config.skills)
        input.skills.push_back({name, std::move(skill.definition), skill.provenance.tier,
                                std::move(skill.provenance.sourcePath)});
    for (const auto& [filename, prose] : config.memory)
        input.memoryFiles.push_back(memoryFile(filename, prose));
    input.settings = config.settings.values;
    for (const auto& [leaf, provenance] : config.settings.provenance)
        input.settingsProvenance.emplace(leaf, reference(provenance));
    for (const auto& layer : config.layers) input.layers.push_back(reference(layer));
    for (const auto& warning : config.warnings) input.warnings.push_back(reference(warning));
    for (const auto& diagnostic : config.diagnostics) input.diagnostics.push_back(reference(diagnostic));
    return input;
}

InjectedLayer FennimarkProviderMaterializer::loadInjectedTier(const std::filesystem::path& from,
                                                              const FennimarkFileSystem& fileSystem,
                                                              const DefinitionSource& source) {
    const FennimarkLayer place{ResolutionTier::builtin, from, 0};
    auto read = LayerReader(fileSystem, place).readDirectory();
    InjectedLayer layer;
    for (auto& agent : read.agents) {
        agent.definition.source = source;
        layer.agents.push_back(std::move(agent.definition));
    }
    for (auto& skill : read.skills) {
        skill.definition.source = source;
        layer.skills.push_back(std::move(skill.definition));
    }
    for (auto& memory : read.memory) layer.memory.emplace(std::move(memory.filename), std::move(memory.text));
    // A personal overlay is nothing that is handed to others.
    const auto shared = from / FennimarkScaffold::settingsFileName;
    for (auto& settings : read.settings) {
        if (settings.provenance.sourcePath == shared) layer.settings = std::move(settings.value);
    }
    return layer;
}

}  // namespace tarvo
