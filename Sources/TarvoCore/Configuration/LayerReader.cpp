#include "Configuration/LayerReader.hpp"

#include <utility>

#include "Configuration/FennimarkScaffold.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

bool isMarkdown(const Path& file) {
    return file.extension() == ".md";
}

std::string fileName(const Path& file) {
    return repaired(file.filename().native());
}

DefinitionSource sourceOf(const FennimarkLayer& layer) {
    switch (layer.tier) {
        case ResolutionTier::personal:
            return {DefinitionSource::Global{}};
        case ResolutionTier::projectLocal:
            return {DefinitionSource::Project{layer.directory ? layer.directory->parent_path() : Path()}};
        case ResolutionTier::orgManaged:
        case ResolutionTier::builtin:
            break;
    }
    return {DefinitionSource::Builtin{}};
}

ResolutionDiagnostic unreadable(const std::string& what, Provenance provenance) {
    return {ResolutionDiagnosticKind::unreadableFile, ResolutionSeverity::error, "could not read " + what,
            std::move(provenance)};
}

}  // namespace

LayerReader::LayerReader(const FennimarkFileSystem& fileSystem, const FennimarkLayer& layer)
    : fs_(fileSystem), layer_(layer), source_(sourceOf(layer)) {}

LayerUnit LayerReader::readDirectory() const {
    LayerUnit unit;
    if (!layer_.directory) return unit;
    readAgents(unit);
    readSkills(unit);
    readMemory(unit);
    readSettings(unit, FennimarkScaffold::settingsFileName);
    readSettings(unit, FennimarkScaffold::localSettingsFileName);
    return unit;
}

LayerUnit LayerReader::readInjected(const InjectedLayer& content) const {
    LayerUnit unit;
    for (const auto& agent : content.agents)
        unit.agents.push_back({agent.fileStem(), agent, provenance(std::nullopt)});
    for (const auto& skill : content.skills)
        unit.skills.push_back({skill.directoryName(), skill, provenance(std::nullopt)});
    for (const auto& [filename, text] : content.memory)
        unit.memory.push_back({filename, text, provenance(std::nullopt)});
    if (content.settings) unit.settings.push_back({*content.settings, provenance(std::nullopt)});
    return unit;
}

Provenance LayerReader::provenance(std::optional<Path> file) const {
    return {layer_.tier, std::move(file), layer_.depth};
}

void LayerReader::readAgents(LayerUnit& unit) const {
    for (auto& file : fs_.listFiles(*layer_.directory / FennimarkScaffold::agentsDirName)) {
        if (!isMarkdown(file)) continue;
        const auto text = fs_.readFile(file);
        if (!text) {
            const auto what = "agent " + fileName(file);
            unit.diagnostics.push_back(unreadable(what, provenance(std::move(file))));
            continue;
        }
        auto origin = provenance(file);
        auto agent = AgentDefinition::parse(std::move(file), *text, source_);
        auto key = agent.fileStem();
        unit.agents.push_back({std::move(key), std::move(agent), std::move(origin)});
    }
}

void LayerReader::readSkills(LayerUnit& unit) const {
    for (const auto& directory : fs_.listDirectories(*layer_.directory / FennimarkScaffold::skillsDirName)) {
        auto file = directory / FennimarkScaffold::skillManifestFileName;
        const auto text = fs_.readFile(file);
        if (!text) {
            // A directory that is no skill is nobody's mistake.
            if (fs_.fileExists(file))
                unit.diagnostics.push_back(
                    unreadable("skill " + fileName(directory) + "/SKILL.md", provenance(std::move(file))));
            continue;
        }
        auto skill = SkillDefinition::parse(file, *text, source_);
        auto key = skill.directoryName();
        unit.skills.push_back({std::move(key), std::move(skill), provenance(std::move(file))});
    }
}

void LayerReader::readMemory(LayerUnit& unit) const {
    for (auto& file : fs_.listFiles(*layer_.directory / FennimarkScaffold::memoryDirName)) {
        if (!isMarkdown(file)) continue;
        auto name = fileName(file);
        if (auto text = fs_.readFile(file)) {
            unit.memory.push_back({std::move(name), *std::move(text), provenance(std::move(file))});
        } else {
            unit.diagnostics.push_back(unreadable("memory " + name, provenance(std::move(file))));
        }
    }
}

void LayerReader::readSettings(LayerUnit& unit, std::string_view name) const {
    auto file = *layer_.directory / name;
    const auto text = fs_.readFile(file);
    if (!text && !fs_.fileExists(file)) return;
    auto origin = provenance(std::move(file));
    auto value = text ? JSONValue::parse(*text) : std::nullopt;
    if (!text) {
        unit.diagnostics.push_back(unreadable(std::string(name), std::move(origin)));
    } else if (value && SettingsMerge::leafPathBytes(*value) > maxLeafPathBytes) {
        unit.diagnostics.push_back({ResolutionDiagnosticKind::unreadableFile, ResolutionSeverity::error,
                                    std::string(name) + " has more settings than can be kept track of",
                                    std::move(origin)});
    } else if (!value) {
        unit.diagnostics.push_back({ResolutionDiagnosticKind::unparseableSettings, ResolutionSeverity::error,
                                    std::string(name) + " is not valid JSON", std::move(origin)});
    } else {
        unit.settings.push_back({*std::move(value), std::move(origin)});
    }
}

}  // namespace tarvo
