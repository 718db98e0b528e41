#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Agents/MCPToolNameHistory.hpp"
#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What is switched on and off for one agent.
struct A2ACapabilityOverrides {
    bool streaming = false;
    bool pushNotifications = false;
    /// Sorted ascending once edited.
    std::vector<std::string> disabledSkillIDs;

    /// The value of an agent for which nothing was ever set.
    static A2ACapabilityOverrides derived() { return {}; }
    [[nodiscard]] bool isDerived() const { return *this == derived(); }

    [[nodiscard]] bool isSkillEnabled(std::string_view id) const;
    /// Those of the skills that are not disabled, in their order.
    [[nodiscard]] std::vector<std::string> enabledSkills(const std::vector<std::string>& from) const;
    [[nodiscard]] A2ACapabilityOverrides settingSkill(std::string_view id, bool enabled) const;

    bool operator==(const A2ACapabilityOverrides&) const = default;
};

/// A list of tool names in which old names are read as the current ones.
struct CurrentToolNames {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::vector<std::string>& names) {
        if (!readJSON(from, names)) return false;
        names = MCPToolNameHistory::migrate(std::move(names));
        return true;
    }
    template <class Sink>
    static void write(Sink& to, const std::vector<std::string>& names) {
        writeJSON(to, names);
    }
};

template <>
inline constexpr auto wire<A2ACapabilityOverrides> =
    record(defaulted("streaming", &A2ACapabilityOverrides::streaming),
           defaulted("pushNotifications", &A2ACapabilityOverrides::pushNotifications),
           defaulted<CurrentToolNames>("disabledSkillIDs", &A2ACapabilityOverrides::disabledSkillIDs));

}  // namespace tarvo
