#include "Agents/AgentSurfaceProvenance.hpp"

namespace tarvo {

std::string AgentSurfaceProvenance::badgeLabel() const {
    return "AGENT · " + agentName;
}

std::string AgentSurfaceProvenance::attributionSentence() const {
    return "Created by the agent " + agentName + " via " + tool + ".";
}

JSONObject AgentSurfaceProvenance::wireForm() const {
    return {{"agentId", agentID.text()},
            {"agentName", agentName},
            {"tool", tool},
            {"createdAtMs", createdAtMS.value}};
}

}  // namespace tarvo
