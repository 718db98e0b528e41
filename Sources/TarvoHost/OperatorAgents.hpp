#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/OperatorMessages.hpp"
#include "TarvoHost/ProviderShelf.hpp"

namespace tarvo {

/// What a person does to the agents: on a running host, or by a command that holds the host's lock. Refusals
/// are words for them, and nothing has changed then.
class OperatorAgents {
  public:
    /// What a running host adds; without one nothing runs and nobody needs credentials.
    struct Host {
        std::function<bool(const UUID& agentID)> hasRunningSession{};
        std::function<Result<void, std::string>(const AgentRosterRecord& agent)> issueCredentials{};
        std::function<Result<void, std::string>(const UUID& agentID)> revokeCredentials{};
    };
    /// All must outlive it.
    OperatorAgents(AgentDirectory& directory, ProviderShelf& providers, const Clock& clock, Host host)
        : directory_(directory), providers_(providers), clock_(clock), host_(std::move(host)) {}

    using Lines = Result<OperatorLines, std::string>;

    /// By the request's operation: "agent.new", "agent.set", "agent.removal", "agent.remove" or
    /// "providers.enable".
    Lines run(const OperatorRequest& request);

  private:
    Lines create(const AgentChange& change);
    Lines set(const OperatorRequest& request);
    /// What would go with the agent.
    [[nodiscard]] Lines removal(const AgentRosterRecord& agent) const;
    Lines remove(const AgentRosterRecord& agent);
    Lines enableProvider(const OperatorRequest& request);
    [[nodiscard]] Result<std::optional<UUID>, std::string> workspaceOf(const AgentChange& change) const;
    [[nodiscard]] std::optional<std::string> runningRefusal(const AgentRosterRecord& agent) const;
    /// What keeps the agent's provider from being launched, as a line; nothing when nothing does.
    void tellProvider(const AgentRosterRecord& agent, std::vector<std::string>& lines) const;

    AgentDirectory& directory_;
    ProviderShelf& providers_;
    const Clock& clock_;
    const Host host_;
};

}  // namespace tarvo
