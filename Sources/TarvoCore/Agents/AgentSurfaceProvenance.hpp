#pragma once

#include <string>

#include "JSON/JSONForms.hpp"
#include "JSON/JSONValue.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The stamp on everything that an agent creates.
struct AgentSurfaceProvenance {
    UUID agentID;
    /// The agent's name at that moment.
    std::string agentName;
    /// The tool that created it.
    std::string tool;
    Milliseconds createdAtMS;

    [[nodiscard]] std::string badgeLabel() const;
    [[nodiscard]] std::string attributionSentence() const;
    /// As tools answer it; the stored form has keys of its own.
    [[nodiscard]] JSONObject wireForm() const;

    bool operator==(const AgentSurfaceProvenance&) const = default;
};

template <>
inline constexpr auto wire<AgentSurfaceProvenance> =
    record(required("agentID", &AgentSurfaceProvenance::agentID),
           defaulted("agentName", &AgentSurfaceProvenance::agentName),
           defaulted("tool", &AgentSurfaceProvenance::tool),
           defaulted("createdAtMS", &AgentSurfaceProvenance::createdAtMS));

}  // namespace tarvo
