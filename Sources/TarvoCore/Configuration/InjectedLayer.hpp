#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentDefinition.hpp"
#include "Agents/SkillDefinition.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {

/// Configuration that is handed in by the host rather than found in a `.fennimark` directory.
struct InjectedLayer {
    std::vector<AgentDefinition> agents{};
    std::vector<SkillDefinition> skills{};
    /// Text by file name.
    std::map<std::string, std::string> memory{};
    std::optional<JSONValue> settings{};

    bool operator==(const InjectedLayer&) const = default;
};

/// What the organisation lays down: it beats everything.
struct OrgPolicyLayer : InjectedLayer {
    bool operator==(const OrgPolicyLayer&) const = default;
};

/// What the product brings along: everything beats it.
struct BuiltinDefaults : InjectedLayer {
    bool operator==(const BuiltinDefaults&) const = default;
};

}  // namespace tarvo
