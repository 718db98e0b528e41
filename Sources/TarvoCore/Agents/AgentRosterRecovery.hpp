#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentRosterRecord.hpp"

namespace tarvo {

/// How a roster came to be what it is.
enum class AgentRosterLoadSource { decoded, missing, corrupt, unsupportedFuture };

template <>
inline constexpr auto wire<AgentRosterLoadSource> =
    words<AgentRosterLoadSource>({{AgentRosterLoadSource::decoded, "decoded"},
                                  {AgentRosterLoadSource::missing, "missing"},
                                  {AgentRosterLoadSource::corrupt, "corrupt"},
                                  {AgentRosterLoadSource::unsupportedFuture, "unsupportedFuture"}});

/// What is noteworthy or in doubt about a roster. Identifiers are in the order of their canonical text.
struct AgentRosterRecoveryReport {
    AgentRosterLoadSource loadSource = AgentRosterLoadSource::decoded;
    std::optional<std::int64_t> migratedFromVersion{};
    std::optional<std::int64_t> unsupportedFutureVersion{};
    std::vector<UUID> duplicateAgentIDs{};
    /// Agents whose home follows their name.
    std::vector<UUID> unpinnedAgentIDs{};
    std::vector<std::string> invalidHomeSlugs{};
    /// Slugs that are one directory on a disk that ignores case, as they are written; each group sorted, and
    /// the groups by their first member.
    std::vector<std::vector<std::string>> collidingHomeSlugs{};

    /// Whether any agent's identity or home is not certain, or the roster is not ours to judge: nothing may
    /// be deleted then.
    [[nodiscard]] bool blocksDeletion() const;

    bool operator==(const AgentRosterRecoveryReport&) const = default;
};

struct AgentRosterRecoveryResult {
    AgentRosterState state{};
    AgentRosterRecoveryReport report{};
    /// The file's bytes as they were read, where the state does not hold all that they say.
    std::optional<std::string> preservedSourceData{};

    bool operator==(const AgentRosterRecoveryResult&) const = default;
};

namespace AgentRosterRecovery {

/// Tells what is in doubt about a roster, and repairs nothing: the agents stay exactly as they are, in their
/// order. A version below the current one becomes the current one.
[[nodiscard]] AgentRosterRecoveryResult recover(AgentRosterState state);

}  // namespace AgentRosterRecovery
}  // namespace tarvo
