#include "Providers/DoctorDocument.hpp"

#include <filesystem>
#include <variant>

#include "Platform/Result.hpp"
#include "Providers/ProviderJSON.hpp"

namespace tarvo {
namespace {

std::optional<std::string> textOf(const std::optional<std::filesystem::path>& path) {
    return path ? std::optional(path->native()) : std::nullopt;
}

std::int64_t rank(ResolutionTier tier) {
    return static_cast<std::int64_t>(tier);
}

DoctorDocument::Agent entry(const ProviderAgent& agent) {
    const auto& definition = agent.definition;
    return {definition.name,
            agent.stem,
            definition.description,
            definition.model,
            definition.tools.value_or(std::vector<std::string>()),
            definition.skills,
            textOf(agent.sourcePath),
            rank(agent.tier),
            std::string(label(agent.tier))};
}

DoctorDocument::Skill entry(const ProviderSkill& skill) {
    return {skill.name, skill.definition.description, textOf(skill.sourcePath), rank(skill.tier),
            std::string(label(skill.tier))};
}

DoctorDocument::Memory entry(const ProviderMemoryFile& file) {
    return {file.filename, file.byteCount, file.segments};
}

DoctorDocument::Operation entry(const PlannedFileOperation& operation) {
    using Operation = DoctorDocument::Operation;
    return std::visit(overloaded{[](const PlannedFileOperation::CreateDirectory& made) {
                                     return Operation{"mkdir", made.path.native(), std::nullopt};
                                 },
                                 [](const PlannedFileOperation::WriteFile& written) {
                                     return Operation{"write", written.path.native(), std::nullopt};
                                 },
                                 [](const PlannedFileOperation::Symlink& link) {
                                     return Operation{"symlink", link.path.native(), link.target.native()};
                                 }},
                      operation.step);
}

DoctorDocument::Plan entry(const MaterializationPlan& plan);

/// An entry of the document for each of a list.
template <class Entry, class Source>
std::vector<Entry> entries(const std::vector<Source>& sources) {
    std::vector<Entry> list;
    list.reserve(sources.size());
    for (const auto& source : sources) list.push_back(entry(source));
    return list;
}

DoctorDocument::Plan entry(const MaterializationPlan& plan) {
    return {plan.provider, entries<DoctorDocument::Operation>(plan.operations), plan.notes};
}

}  // namespace

std::string FennimarkProviderMaterializer::doctorJSON(
    const ProviderResolvedInput& input, const std::optional<std::vector<MaterializationPlan>>& plans,
    std::string_view generatedAt) {
    DoctorDocument document{.schema = std::string(schemaID),
                            .cwd = input.cwd.native(),
                            .projectRoot = input.projectRoot.native(),
                            .generatedAt = std::string(generatedAt),
                            .layers = input.layers,
                            .agents = entries<DoctorDocument::Agent>(input.agents),
                            .skills = entries<DoctorDocument::Skill>(input.skills),
                            .memory = entries<DoctorDocument::Memory>(input.memoryFiles),
                            .settings = input.settings,
                            .warnings = input.warnings,
                            .diagnostics = input.diagnostics,
                            .materialized = std::nullopt};
    if (plans) document.materialized = entries<DoctorDocument::Plan>(*plans);
    return ProviderJSON::serialize(document, true);
}

}  // namespace tarvo
