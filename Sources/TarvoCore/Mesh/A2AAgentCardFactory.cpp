#include "Mesh/A2AAgentCardFactory.hpp"

#include <algorithm>
#include <iterator>

#include "Mesh/A2AAgentSkillCatalog.hpp"
#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/A2AProtocol.hpp"
#include "Mesh/ProviderOutputFormatMatrix.hpp"

namespace tarvo::A2AAgentCardFactory {
namespace {

std::string cardDescription(std::string_view providerID) {
    return "Local " + std::string(providerID) + " CLI agent fronted by TARVO. " +
           ProviderOutputFormatMatrix::describe(providerID) +
           " Delivery is next-turn: the subprocess is single-shot, so an accepted message is answered on "
           "this "
           "agent's following run.";
}

std::vector<A2AAgentSkill> cardSkills(const LocalCLIAgent& agent) {
    std::vector<A2AAgentSkill> skills{A2AAgentSkillCatalog::replySkill(agent.providerID)};
    std::copy_if(agent.extraSkills.begin(), agent.extraSkills.end(), std::back_inserter(skills),
                 [&](const A2AAgentSkill& skill) { return agent.overrides.isSkillEnabled(skill.id); });
    return skills;
}

}  // namespace

A2ASecurityScheme securityScheme() {
    return {
        .type = "http",
        .scheme = "bearer",
        .description =
            "Per-agent capability token minted by TARVO at peer registration and provisioned to the agent's "
            "home in the mode-0600 credential file .fennimark/tarvo/agent.local.json (field \"agentToken\"). "
            "There is no token-granting endpoint. Present it as `Authorization: Bearer <token>` or in the "
            "`x-tarvo-agent-token` header."};
}

A2AAgentCard localCLIAgent(const LocalCLIAgent& agent) {
    const std::string version(A2AProtocol::version);
    const std::string scheme(securitySchemeName);
    return {
        .protocolVersion = version,
        .name = agent.handle.rawValue(),
        .description = cardDescription(agent.providerID),
        .version = version,
        .supportedInterfaces = {{.url = agent.baseURL + std::string(A2AProtocol::rpcPath),
                                 .protocolBinding = "JSONRPC",
                                 .tenant = agent.agentID.text(),
                                 .protocolVersion = version}},
        .capabilities = {.streaming = agent.overrides.streaming,
                         .pushNotifications = agent.overrides.pushNotifications,
                         .extensions = A2AExtensionRegistry::declarations()},
        .defaultInputModes = {"text/plain"},
        .defaultOutputModes = {"text/plain"},
        .skills = cardSkills(agent),
        .securitySchemes = {{scheme, securityScheme()}},
        .security = {{{scheme, {}}}},
    };
}

}  // namespace tarvo::A2AAgentCardFactory
