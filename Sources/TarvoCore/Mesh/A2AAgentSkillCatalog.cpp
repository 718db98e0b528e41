#include "Mesh/A2AAgentSkillCatalog.hpp"

#include <unordered_set>

#include "Mesh/ProviderOutputFormatMatrix.hpp"
#include "Mesh/UTF8ByteBudget.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo::A2AAgentSkillCatalog {
namespace {

constexpr std::int64_t maxSkillTextBytes = 240;

std::string cutSkillText(std::string_view text) {
    return std::string(UTF8ByteBudget::prefix(text, maxSkillTextBytes).kept);
}

}  // namespace

A2AAgentSkill replySkill(std::string_view providerID) {
    const auto format = ProviderOutputFormatMatrix::replyFormat(providerID);
    return {.id = std::string(replySkillID),
            .name = "Reply to a room message",
            .description = "Answers one message on the next turn.",
            .tags = {std::string(providerID), std::string(rawValue(format))}};
}

std::vector<A2AAgentSkill> personaSkills(std::string_view role, std::string_view focus,
                                         const std::vector<std::string>& linkedSkillNames) {
    std::vector<A2AAgentSkill> skills;
    role = trimmed(role);
    focus = trimmed(focus);
    if (!role.empty()) {
        skills.push_back({.id = "role",
                          .name = cutSkillText(role),
                          .description = focus.empty() ? "Declared role." : cutSkillText(focus)});
    }
    std::unordered_set<std::string_view> seen;
    for (const auto& linked : linkedSkillNames) {
        const auto whole = trimmed(linked);
        if (whole.empty() || !seen.insert(whole).second) continue;
        const auto name = cutSkillText(whole);
        skills.push_back({.id = "skill:" + name,
                          .name = name,
                          .description = "Agent Skill available in this agent's home."});
    }
    return skills;
}

}  // namespace tarvo::A2AAgentSkillCatalog
