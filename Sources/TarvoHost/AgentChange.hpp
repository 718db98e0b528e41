#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentRosterRecord.hpp"

namespace tarvo {

/// What is to change about an agent, or what a new one begins with. What is absent stays as it is; an empty
/// text takes back what was set.
struct AgentChange {
    static constexpr std::size_t maxNameCharacters = 200;
    static constexpr std::size_t maxPersonaCharacters = 2000;
    static constexpr std::size_t maxTags = 32;
    static constexpr std::size_t maxTagCharacters = 64;
    /// One character may be stacked of any number of marks, so each limit is one of bytes, too.
    static constexpr std::size_t maxBytesPerCharacter = 16;

    std::optional<std::string> name{};
    std::optional<std::string> role{};
    std::optional<std::string> focus{};
    std::optional<std::string> style{};
    std::optional<std::string> tools{};
    std::optional<std::string> workingDirectory{};
    std::optional<std::string> providerID{};
    /// Such as "#4F46E5".
    std::optional<std::string> color{};
    std::optional<std::vector<std::string>> tags{};
    // These are a person's to choose.
    std::optional<AgentAutonomyMode> mode{};
    /// By name or id.
    std::optional<std::string> workspace{};
    bool fixesHome = false;

    /// The first thing that is wrong with it, in a sentence for whoever asked. Whether the workspace exists
    /// is not looked at.
    [[nodiscard]] std::optional<std::string> refusal() const;
    /// Everything but the workspace and the home. Call it when nothing is wrong.
    void apply(AgentRosterRecord& agent) const;

    /// What is wrong with a name, of an agent or of what else stands in lists; `what` is the argument's name.
    /// A name that reads as an id would be taken for one.
    [[nodiscard]] static std::optional<std::string> nameRefusal(std::string_view what, std::string_view name);

    bool operator==(const AgentChange&) const = default;
};

template <>
inline constexpr auto wire<AgentChange> = record(
    absentWhenEmpty("name", &AgentChange::name), absentWhenEmpty("role", &AgentChange::role),
    absentWhenEmpty("focus", &AgentChange::focus), absentWhenEmpty("style", &AgentChange::style),
    absentWhenEmpty("tools", &AgentChange::tools),
    absentWhenEmpty("workingDirectory", &AgentChange::workingDirectory),
    absentWhenEmpty("providerID", &AgentChange::providerID), absentWhenEmpty("color", &AgentChange::color),
    absentWhenEmpty("tags", &AgentChange::tags), absentWhenEmpty("mode", &AgentChange::mode),
    absentWhenEmpty("workspace", &AgentChange::workspace), defaulted("fixesHome", &AgentChange::fixesHome));

}  // namespace tarvo
