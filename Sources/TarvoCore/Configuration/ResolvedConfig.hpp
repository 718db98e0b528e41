#pragma once

#include <map>
#include <string>
#include <vector>

#include "Agents/AgentDefinition.hpp"
#include "Agents/SkillDefinition.hpp"
#include "Configuration/BudgetWarning.hpp"
#include "Configuration/FennimarkLayer.hpp"
#include "Configuration/Provenance.hpp"
#include "Configuration/ResolutionDiagnostic.hpp"
#include "Configuration/ResolvedProse.hpp"
#include "Configuration/ResolvedSettings.hpp"

namespace tarvo {

struct ResolvedAgent {
    AgentDefinition definition;
    Provenance provenance;

    bool operator==(const ResolvedAgent&) const = default;
};

struct ResolvedSkill {
    SkillDefinition definition;
    Provenance provenance;

    bool operator==(const ResolvedSkill&) const = default;
};

/// The configuration in force for a working directory, and where each piece of it came from.
struct ResolvedConfig {
    /// By the stem of the file's name.
    std::map<std::string, ResolvedAgent> agents;
    /// By the name of the skill's directory.
    std::map<std::string, ResolvedSkill> skills;
    /// By file name.
    std::map<std::string, ResolvedProse> memory;
    ResolvedSettings settings;
    /// Lowest precedence first.
    std::vector<FennimarkLayer> layers;
    /// By ascending `scope`.
    std::vector<BudgetWarning> warnings;
    /// In the order in which they arose.
    std::vector<ResolutionDiagnostic> diagnostics;

    bool operator==(const ResolvedConfig&) const = default;
};

}  // namespace tarvo
