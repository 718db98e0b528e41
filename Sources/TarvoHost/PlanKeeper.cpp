#include "TarvoHost/PlanKeeper.hpp"

#include <algorithm>

#include "Platform/Random.hpp"

namespace tarvo {

Result<std::unique_ptr<PlanKeeper>, std::string> PlanKeeper::open(const HostPaths& paths, const Clock& clock,
                                                                  HostTroubles& troubles,
                                                                  HostNotices& notices) {
    auto loaded = loadState<std::vector<MCPPlanRun>>(paths.planRuns(), clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    std::unique_ptr<PlanKeeper> keeper(new PlanKeeper(paths.planRuns(), clock, troubles));
    for (auto& run : std::move(*loaded).value_or(std::vector<MCPPlanRun>())) {
        const auto agentID = run.agentID;
        keeper->runs_.emplace(agentID, std::move(run));
    }
    return keeper;
}

Result<void, std::string> PlanKeeper::save() const {
    std::vector<MCPPlanRun> runs;
    for (const auto& [agentID, run] : runs_) runs.push_back(run);
    if (auto saved = storeState(path_, runs); !saved)
        return failure(messageBelow(path_.parent_path(), saved.error()));
    return {};
}

Result<std::optional<MCPPlanRun>, std::string> PlanKeeper::begin(const MCPBeginPlanRequest& request,
                                                                 const UUID& agentID,
                                                                 const std::string& agentName) {
    const std::lock_guard lock(mutex_);
    MCPPlanRun run;
    run.id = secureRandomHex(4);
    run.agentID = agentID;
    run.agentName = agentName;
    run.intent = request.intent;
    run.declaredSteps = request.steps;
    run.startedAtMS = clock_.now();
    const auto [place, isNew] = runs_.emplace(agentID, run);
    if (!isNew) return std::nullopt;
    if (auto saved = save(); !saved) {
        runs_.erase(place);
        return failure(saved.error());
    }
    return std::optional(std::move(run));
}

std::optional<MCPPlanRun> PlanKeeper::end(const UUID& agentID) {
    const std::lock_guard lock(mutex_);
    const auto place = runs_.find(agentID);
    if (place == runs_.end()) return std::nullopt;
    auto run = std::move(place->second);
    runs_.erase(place);
    if (run.state == MCPPlanRun::State::running) run.state = MCPPlanRun::State::completed;
    if (auto saved = save(); !saved) troubles_.add("A closed plan could not be recorded: " + saved.error());
    return run;
}

std::optional<MCPPlanRun> PlanKeeper::run(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    const auto place = runs_.find(agentID);
    return place != runs_.end() ? std::optional(place->second) : std::nullopt;
}

bool PlanKeeper::hasRun(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    return runs_.contains(agentID);
}

bool PlanKeeper::refusesWrites(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    const auto place = runs_.find(agentID);
    return place != runs_.end() && (place->second.state == MCPPlanRun::State::cancelled ||
                                    place->second.state == MCPPlanRun::State::rolledBack);
}

void PlanKeeper::record(const UUID& agentID, MCPPlanStep step, bool isRead) {
    const std::lock_guard lock(mutex_);
    const auto place = runs_.find(agentID);
    if (place == runs_.end()) return;
    auto& run = place->second;
    const bool changesNothing = isRead || step.outcome != MCPPlanStep::Outcome::executed;
    if (changesNothing && run.steps.size() >= maxIdleSteps) return;
    step.id = std::to_string(run.steps.size() + 1);
    step.atMS = clock_.now();
    run.record(std::move(step));
    // What only read needs no place on disk before the next change does.
    if (isRead) return;
    if (auto saved = save(); !saved) troubles_.add("A plan's step could not be recorded: " + saved.error());
}

std::vector<MCPPlanRun> PlanKeeper::list() const {
    const std::lock_guard lock(mutex_);
    std::vector<MCPPlanRun> runs;
    for (const auto& [agentID, run] : runs_) runs.push_back(run);
    return runs;
}

Result<PlanKeeper::Runs::const_iterator, std::string> PlanKeeper::find(std::string_view id) const {
    const auto place =
        std::find_if(runs_.begin(), runs_.end(), [&](const auto& entry) { return entry.second.id == id; });
    if (place == runs_.end()) return failure("No open plan has the id " + std::string(id) + ".");
    return place;
}

Result<MCPPlanRun, std::string> PlanKeeper::change(std::string_view id, MCPPlanRun::State from,
                                                   MCPPlanRun::State to) {
    const auto found = find(id);
    if (!found) return failure(found.error());
    auto& run = runs_.at((*found)->first);
    if (run.state != from) {
        return failure("Plan " + run.id + " is " + std::string(wireWord(run.state)) + ", not " +
                       std::string(wireWord(from)) + ".");
    }
    run.state = to;
    if (to == MCPPlanRun::State::cancelled) run.cancelledAtMS = clock_.now();
    // The decision holds in any case; what could not be written is told.
    if (auto saved = save(); !saved)
        troubles_.add("A decision about a plan could not be recorded: " + saved.error());
    return run;
}

Result<MCPPlanRun, std::string> PlanKeeper::cancel(std::string_view id) {
    const std::lock_guard lock(mutex_);
    return change(id, MCPPlanRun::State::running, MCPPlanRun::State::cancelled);
}

Result<MCPPlanRun, std::string> PlanKeeper::rolledBack(std::string_view id) {
    const std::lock_guard lock(mutex_);
    return change(id, MCPPlanRun::State::cancelled, MCPPlanRun::State::rolledBack);
}

Result<MCPPlanRun, std::string> PlanKeeper::dismiss(std::string_view id) {
    const std::lock_guard lock(mutex_);
    const auto found = find(id);
    if (!found) return failure(found.error());
    if ((*found)->second.state == MCPPlanRun::State::running) {
        return failure("Plan " + std::string(id) + " is running; cancel it first.");
    }
    auto run = (*found)->second;
    runs_.erase(run.agentID);
    if (auto saved = save(); !saved)
        troubles_.add("A dismissed plan could not be recorded: " + saved.error());
    return run;
}

Result<MCPPlanRun, std::string> PlanKeeper::cancelled(std::string_view id) const {
    const std::lock_guard lock(mutex_);
    const auto found = find(id);
    if (!found) return failure(found.error());
    const auto& run = (*found)->second;
    if (run.state != MCPPlanRun::State::cancelled) {
        return failure("Plan " + run.id + " is " + std::string(wireWord(run.state)) +
                       "; only a cancelled plan can be rolled back.");
    }
    return run;
}

}  // namespace tarvo
