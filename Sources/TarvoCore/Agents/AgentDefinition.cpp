#include "Agents/AgentDefinition.hpp"

#include <utility>

#include "Agents/DefinitionRules.hpp"
#include "Agents/Frontmatter.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

AgentDefinition AgentDefinition::parse(std::filesystem::path agentFile, std::string_view contents,
                                       DefinitionSource source) {
    const auto [fields, body] = Frontmatter::parse(contents);
    AgentDefinition agent;
    agent.name = fields.scalar("name").value_or("");
    agent.description = fields.scalar("description").value_or("");
    if (fields.contains("tools")) agent.tools = fields.tokens("tools", [](char32_t c) { return c == U','; });
    agent.model = fields.scalar("model");
    // Unlike the tools, a text with commas is one skill: several take a list.
    agent.skills = fields.list("skills");
    agent.systemPrompt = trimmed(body);
    agent.fileURL = std::move(agentFile);
    agent.source = std::move(source);
    return agent;
}

std::string AgentDefinition::fileStem() const {
    return repaired(fileURL.stem().native());
}

std::vector<DefinitionIssue> AgentDefinition::validate() const {
    auto issues = DefinitionRules::validateName(name, std::nullopt);
    for (auto& issue : DefinitionRules::validateDescription(description)) issues.push_back(std::move(issue));
    if (const auto stem = fileStem(); !name.empty() && name != stem)
        issues.push_back(
            DefinitionIssue::warning("name", "name “" + name + "” doesn’t match file “" + stem + ".md”."));
    if (systemPrompt.empty())
        issues.push_back(DefinitionIssue::warning("body", "agent has no system prompt."));
    return issues;
}

bool AgentDefinition::isValid() const {
    return !holdsError(validate());
}

}  // namespace tarvo
