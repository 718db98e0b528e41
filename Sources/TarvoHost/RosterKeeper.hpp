#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Agents/AgentRosterGarbageCollector.hpp"
#include "TarvoHost/AgentHomes.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// The one writer of the roster file, and the one who makes and removes agents' homes. The errors are
/// sentences for a person or a model; nothing has changed then. May be used from several threads.
class RosterKeeper {
  public:
    /// Whether a machine without agents gets one.
    enum class FirstAgent { made, none };

    /// A roster that cannot be understood is set aside; one of a newer release that cannot be read is an
    /// error, and is not touched; one that can be read is used, and never written.
    static Result<std::unique_ptr<RosterKeeper>, std::string> open(const HostPaths& paths, Milliseconds now,
                                                                   HostNotices& notices,
                                                                   FirstAgent firstAgent = FirstAgent::made);

    [[nodiscard]] std::vector<AgentRosterRecord> agents() const;
    [[nodiscard]] std::optional<AgentRosterRecord> agent(const UUID& id) const;
    [[nodiscard]] Result<std::filesystem::path, AgentHomeTrouble> home(const AgentRosterRecord& agent) const;
    [[nodiscard]] const AgentHomes& homes() const { return homes_; }
    /// Why nothing in the roster may be changed, if so.
    [[nodiscard]] std::optional<std::string> refusal() const;

    /// Looks at all agents, under the lock, before anything changes; gives why nothing may.
    using Check = std::function<std::optional<std::string>(const std::vector<AgentRosterRecord>& agents)>;

    /// Adds an agent with a new home of its own, whose name is chosen here, and gives it as it is kept.
    Result<AgentRosterRecord, std::string> add(AgentRosterRecord agent, const Check& check = nullptr);
    /// Changes what an agent is; its id and its home stay, under whatever name.
    Result<AgentRosterRecord, std::string> change(const UUID& id,
                                                  const std::function<void(AgentRosterRecord&)>& edit,
                                                  const Check& check = nullptr);
    /// Writes down the home that an agent uses, or gives it a new and empty one when it has none that may be
    /// used. Nothing is moved or removed.
    Result<AgentRosterRecord, std::string> fixHome(const UUID& id);

    /// Keeps an agent from being removed for as long as it lives, which the keeper outlives.
    using Hold = std::shared_ptr<const UUID>;
    /// A null pointer when there is no such agent.
    [[nodiscard]] Hold hold(const UUID& id) const;

    struct Removal {
        AgentRosterRecord agent;
        /// What of the home could not be removed, in a sentence; empty when nothing is left.
        std::string leftover;
    };
    /// Why an agent cannot be removed as the roster is, if so.
    [[nodiscard]] std::optional<std::string> removalRefusal(const UUID& id) const;
    /// Removes an agent, then its home. A crash in between leaves a home that is no agent's, and that no new
    /// agent is given. `whenGone` is called between the two. `refusal` is asked first, under the lock, and so
    /// must ask nothing of the keeper: what it looks at cannot change for an agent that nobody holds.
    Result<Removal, std::string> remove(const UUID& id, const std::function<void()>& whenGone = nullptr,
                                        const std::function<std::optional<std::string>()>& refusal = nullptr);

  private:
    explicit RosterKeeper(const HostPaths& paths) : file_(paths.roster()), homes_(paths.agentHomes()) {}

    Result<void, std::string> load(Milliseconds now, HostNotices& notices);
    Result<void, std::string> replace(AgentRosterState state);
    /// Keeps a copy of what somebody else has put in the file's place since it was last read or written.
    Result<void, std::string> keepForeign() const;
    [[nodiscard]] std::optional<std::string> versionRefusal() const;
    [[nodiscard]] Result<std::size_t, std::string> position(const UUID& id) const;
    [[nodiscard]] std::optional<std::string> blockWords(const AgentRosterDeletionPlan& plan) const;

    const std::filesystem::path file_;
    const AgentHomes homes_;
    mutable std::mutex mutex_;
    AgentRosterState state_;
    /// The digest of the file as it was last read or written; empty when there was none.
    std::string known_;
    mutable std::multiset<UUID> held_;
};

}  // namespace tarvo
