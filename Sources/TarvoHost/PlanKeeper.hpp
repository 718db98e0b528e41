#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPPlanRun.hpp"
#include "MCP/Tools/MCPPlanToolLogic.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// The open plan run of each agent, kept across restarts.
///
/// A run stays open until its agent ends it. One that a person cancelled refuses the agent's writes, its
/// `plan_end` among them, until the person dismisses it.
class PlanKeeper {
  public:
    /// Beyond so many steps only calls that may change something are recorded.
    static constexpr std::size_t maxReadSteps = 1000;

    static Result<std::unique_ptr<PlanKeeper>, std::string> open(const HostPaths& paths, const Clock& clock,
                                                                 HostTroubles& troubles,
                                                                 HostNotices& notices);

    /// The new run; nothing when the agent has one open. The error tells why it could not be kept.
    Result<std::optional<MCPPlanRun>, std::string> begin(const MCPBeginPlanRequest& request,
                                                         const UUID& agentID, const std::string& agentName);
    /// The run that was open, now completed unless a person had cancelled it.
    std::optional<MCPPlanRun> end(const UUID& agentID);
    [[nodiscard]] std::optional<MCPPlanRun> run(const UUID& agentID) const;
    [[nodiscard]] bool hasRun(const UUID& agentID) const;
    [[nodiscard]] bool refusesWrites(const UUID& agentID) const;
    /// Adds a step to the agent's open run, if there is one; its id and time are filled in.
    void record(const UUID& agentID, MCPPlanStep step, bool isRead);

    [[nodiscard]] std::vector<MCPPlanRun> list() const;
    // A person's decisions, by run; the error tells why one does not apply.
    Result<MCPPlanRun, std::string> cancel(std::string_view id);
    Result<MCPPlanRun, std::string> rolledBack(std::string_view id);
    Result<MCPPlanRun, std::string> dismiss(std::string_view id);
    /// The run when it may be rolled back now.
    Result<MCPPlanRun, std::string> cancelled(std::string_view id) const;

  private:
    PlanKeeper(std::filesystem::path path, const Clock& clock, HostTroubles& troubles)
        : path_(std::move(path)), clock_(clock), troubles_(troubles) {}

    using Runs = std::map<UUID, MCPPlanRun>;
    Result<Runs::const_iterator, std::string> find(std::string_view id) const;
    Result<void, std::string> save() const;
    Result<MCPPlanRun, std::string> change(std::string_view id, MCPPlanRun::State from, MCPPlanRun::State to);

    const std::filesystem::path path_;
    const Clock& clock_;
    HostTroubles& troubles_;
    mutable std::mutex mutex_;
    Runs runs_;
};

}  // namespace tarvo
