#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mesh/A2AAgentCard.hpp"

namespace tarvo {

/// The skills on the cards of local command-line agents.
namespace A2AAgentSkillCatalog {

inline constexpr std::string_view replySkillID = "reply";

/// The skill that every such agent has.
[[nodiscard]] A2AAgentSkill replySkill(std::string_view providerID);
/// What an agent's role, its focus and the skills in its home add; texts are cut to 240 bytes.
[[nodiscard]] std::vector<A2AAgentSkill> personaSkills(std::string_view role, std::string_view focus,
                                                       const std::vector<std::string>& linkedSkillNames);

}  // namespace A2AAgentSkillCatalog
}  // namespace tarvo
