#include "Agents/SkillDefinition.hpp"

#include <utility>

#include "Agents/DefinitionRules.hpp"
#include "Agents/Frontmatter.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

SkillDefinition SkillDefinition::parse(const std::filesystem::path& skillFile, std::string_view contents,
                                       DefinitionSource source) {
    const auto [fields, body] = Frontmatter::parse(contents);
    SkillDefinition skill;
    skill.name = fields.scalar("name").value_or("");
    skill.description = fields.scalar("description").value_or("");
    skill.license = fields.scalar("license");
    skill.compatibility = fields.scalar("compatibility");
    skill.metadata = fields.stringMap("metadata");
    skill.allowedTools = fields.tokens("allowed-tools", isInlineSpace);
    skill.body = trimmed(body);
    skill.directory = skillFile.parent_path();
    skill.source = std::move(source);
    return skill;
}

std::string SkillDefinition::directoryName() const {
    if (directory.has_filename()) return repaired(directory.filename().native());
    // A slash at the end is followed by an empty component.
    return repaired(directory.parent_path().filename().native());
}

std::vector<DefinitionIssue> SkillDefinition::validate() const {
    // In an agent's own home a skill may live under any name.
    const bool isBoundToDirectory = !std::holds_alternative<DefinitionSource::TarvoAgentHome>(source.store);
    const auto boundTo = isBoundToDirectory ? std::optional(directoryName()) : std::nullopt;
    auto issues = DefinitionRules::validateName(name, boundTo);
    for (auto& issue : DefinitionRules::validateDescription(description)) issues.push_back(std::move(issue));
    for (auto& issue : DefinitionRules::validateCompatibility(compatibility))
        issues.push_back(std::move(issue));
    return issues;
}

bool SkillDefinition::isValid() const {
    return !holdsError(validate());
}

}  // namespace tarvo
