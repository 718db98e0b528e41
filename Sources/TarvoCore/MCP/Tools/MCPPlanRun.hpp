#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// One tool call that came while a plan was open.
struct MCPPlanStep {
    enum class Outcome {
        executed,
        refused,
        /// Written down instead of carried out.
        collected,
        /// Not run because the user had cancelled the plan.
        cancelled,
    };

    std::string id;
    std::string tool;
    std::string summary;
    Milliseconds atMS;
    Outcome outcome = Outcome::executed;
    /// The id of what the call created.
    std::optional<std::string> surfaceID;

    bool operator==(const MCPPlanStep&) const = default;
};

template <>
inline constexpr auto wire<MCPPlanStep::Outcome> =
    words<MCPPlanStep::Outcome>({{MCPPlanStep::Outcome::executed, "executed"},
                                 {MCPPlanStep::Outcome::refused, "refused"},
                                 {MCPPlanStep::Outcome::collected, "collected"},
                                 {MCPPlanStep::Outcome::cancelled, "cancelled"}});
template <>
inline constexpr auto wire<MCPPlanStep> = record(required("id", &MCPPlanStep::id),
                                                 required("tool", &MCPPlanStep::tool),
                                                 defaulted("summary", &MCPPlanStep::summary),
                                                 defaulted("atMS", &MCPPlanStep::atMS),
                                                 required("outcome", &MCPPlanStep::outcome),
                                                 absentWhenEmpty("surfaceID", &MCPPlanStep::surfaceID));

/// A multi-step operation that an agent announced, and what really happened in it. It grants nothing.
struct MCPPlanRun {
    enum class State { running, completed, cancelled, rolledBack };

    std::string id;
    UUID agentID;
    std::string agentName;
    /// One line for the user.
    std::string intent;
    /// What the agent announced.
    std::vector<std::string> declaredSteps;
    Milliseconds startedAtMS;
    /// In the order in which they happened.
    std::vector<MCPPlanStep> steps;
    State state = State::running;
    std::optional<Milliseconds> cancelledAtMS;

    void record(MCPPlanStep step) { steps.push_back(std::move(step)); }
    [[nodiscard]] std::int64_t executedCount() const;
    /// How far the run has come, for the user and the agent.
    [[nodiscard]] std::string progressLabel() const;
    /// What the agent should make of the state.
    [[nodiscard]] std::string statusDetail() const;
    /// As tools answer it; the stored form has keys of its own.
    [[nodiscard]] JSONObject wireForm() const;

    bool operator==(const MCPPlanRun&) const = default;
};

template <>
inline constexpr auto wire<MCPPlanRun::State> =
    words<MCPPlanRun::State>({{MCPPlanRun::State::running, "running"},
                              {MCPPlanRun::State::completed, "completed"},
                              {MCPPlanRun::State::cancelled, "cancelled"},
                              {MCPPlanRun::State::rolledBack, "rolled_back"}});
template <>
inline constexpr auto wire<MCPPlanRun> = record(
    required("id", &MCPPlanRun::id), required("agentID", &MCPPlanRun::agentID),
    defaulted("agentName", &MCPPlanRun::agentName), defaulted("intent", &MCPPlanRun::intent),
    defaulted("declaredSteps", &MCPPlanRun::declaredSteps),
    defaulted("startedAtMS", &MCPPlanRun::startedAtMS), defaulted("steps", &MCPPlanRun::steps),
    required("state", &MCPPlanRun::state), absentWhenEmpty("cancelledAtMS", &MCPPlanRun::cancelledAtMS));

}  // namespace tarvo
