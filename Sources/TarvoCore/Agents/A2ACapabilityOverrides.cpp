#include "Agents/A2ACapabilityOverrides.hpp"

#include <algorithm>

namespace tarvo {

bool A2ACapabilityOverrides::isSkillEnabled(std::string_view id) const {
    return std::find(disabledSkillIDs.begin(), disabledSkillIDs.end(), id) == disabledSkillIDs.end();
}

std::vector<std::string> A2ACapabilityOverrides::enabledSkills(const std::vector<std::string>& from) const {
    std::vector<std::string> enabled;
    for (const auto& id : from) {
        if (isSkillEnabled(id)) enabled.push_back(id);
    }
    return enabled;
}

A2ACapabilityOverrides A2ACapabilityOverrides::settingSkill(std::string_view id, bool enabled) const {
    auto changed = *this;
    auto& ids = changed.disabledSkillIDs;
    std::erase(ids, id);
    if (!enabled) ids.emplace_back(id);
    std::sort(ids.begin(), ids.end());
    return changed;
}

}  // namespace tarvo
