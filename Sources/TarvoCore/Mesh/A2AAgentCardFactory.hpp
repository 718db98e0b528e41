#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Agents/A2ACapabilityOverrides.hpp"
#include "Mesh/A2AAgentCard.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

namespace A2AAgentCardFactory {

inline constexpr std::string_view securitySchemeName = "tarvo-agent-token";
[[nodiscard]] A2ASecurityScheme securityScheme();

struct LocalCLIAgent {
    MeshHandle handle;
    std::string providerID{};
    UUID agentID{};
    /// Scheme, host and port, as "http://127.0.0.1:4711".
    std::string baseURL{};
    std::vector<A2AAgentSkill> extraSkills{};
    A2ACapabilityOverrides overrides{};
};
/// The card of a command-line agent of this machine. The reply skill cannot be switched off.
[[nodiscard]] A2AAgentCard localCLIAgent(const LocalCLIAgent& agent);

}  // namespace A2AAgentCardFactory
}  // namespace tarvo
