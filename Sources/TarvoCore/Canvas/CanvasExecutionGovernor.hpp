#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasOperationEnvelope.hpp"
#include "Canvas/CanvasOperationRejection.hpp"
#include "Canvas/CanvasOperationShape.hpp"
#include "Canvas/CanvasPauseReason.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

struct CanvasExecutionLimits {
    std::size_t maxElementsPerTransaction = 500;
    std::size_t maxOperationBytes = 1'048'576;
    std::size_t maxTextBytesPerElement = 65'536;
    std::size_t maxAttachmentBytes = 8'388'608;
    std::int64_t rateLimitBurst = 60;
    double rateLimitTokensPerSecond = 4.0;
    std::int64_t sessionOperationBudget = 2'000;
    std::int64_t maxRetriesPerOperation = 3;
    std::int64_t conflictLoopThreshold = 8;
    std::size_t notificationLimit = 100;

    bool operator==(const CanvasExecutionLimits&) const = default;
};

/// The canvas that an operation is for.
struct CanvasExecutionScope {
    std::string canvasID;
    std::optional<UUID> workspaceID;

    /// For work in memory only.
    [[nodiscard]] static CanvasExecutionScope unbound() { return {}; }
    bool operator==(const CanvasExecutionScope&) const = default;
};

struct CanvasExecutionNotification {
    enum class Kind {
        agentPausedByConflictLoop,
        agentPaused,
        agentResumed,
        allAgentsPaused,
        allAgentsResumed
    };

    std::string id;
    Kind kind = Kind::agentPaused;
    std::optional<std::string> actorID;
    std::optional<std::string> canvasID;
    std::string message;
    Milliseconds timestampMS;

    bool operator==(const CanvasExecutionNotification&) const = default;
};

/// Bounds what agents may do to canvases: size, rate, budget, retries, conflict loops, pauses. A plain value,
/// kept for a session; it belongs to one thread at a time.
///
/// What it counts is bounded too: each map of counts forgets its lower half when it passes `countLimit`, and
/// buckets go when they are full again.
struct CanvasExecutionGovernor {
    static constexpr std::size_t countLimit = 8'192;

    struct Bucket {
        double tokens = 0;
        Milliseconds updatedAtMS;
        bool operator==(const Bucket&) const = default;
    };

    CanvasExecutionLimits limits;
    /// By actor id, as are the next maps but for the two that say otherwise.
    std::map<std::string, Bucket> buckets;
    std::map<std::string, std::int64_t> sessionOperations;
    /// By actor and canvas.
    std::map<std::string, std::int64_t> consecutiveConflicts;
    /// By `retryKey`.
    std::map<std::string, std::int64_t> attempts;
    /// Whose they are, by the same keys.
    std::map<std::string, std::string> attemptActors;
    std::map<std::string, CanvasPauseReason> pausedActors;
    bool allAgentsPaused = false;
    /// The newest `notificationLimit`, oldest first.
    std::vector<CanvasExecutionNotification> notifications;

    /// Nothing when the operation may go on; an agent's budget is then spent by one.
    [[nodiscard]] std::optional<CanvasOperationRejection> admit(const CanvasOperationEnvelope& envelope,
                                                                const CanvasOperationShape& shape,
                                                                const CanvasExecutionScope& scope);
    /// Takes note of what became of an operation that was admitted.
    void record(CanvasOutcomeKind outcome, const CanvasOperationEnvelope& envelope,
                const CanvasExecutionScope& scope);

    void pause(const std::string& actorID, CanvasPauseReason reason, Milliseconds atMS,
               std::optional<std::string> canvasID = {});
    /// Ends the pause of the actor, if there is one, and lets it begin anew: its conflicts and retries are
    /// forgotten. True when it had any of those.
    bool resume(const std::string& actorID, Milliseconds atMS);
    void pauseAllAgents(Milliseconds atMS);
    /// Ends the pause of all, if there is one, and forgets everyone's conflicts and retries; who was paused
    /// alone stays so. True when there were any of those.
    bool resumeAllAgents(Milliseconds atMS);

    /// Names one logical operation, so that a retry of it meets the same counter.
    [[nodiscard]] static std::string retryKey(const CanvasOperationEnvelope& envelope,
                                              const CanvasExecutionScope& scope);

    bool operator==(const CanvasExecutionGovernor&) const = default;

  private:
    [[nodiscard]] std::optional<CanvasOperationRejection> spendToken(const std::string& actorID,
                                                                     Milliseconds atMS);
    void notify(CanvasExecutionNotification notification);
};

template <>
inline constexpr auto wire<CanvasExecutionNotification::Kind> = words<CanvasExecutionNotification::Kind>(
    {{CanvasExecutionNotification::Kind::agentPausedByConflictLoop, "agentPausedByConflictLoop"},
     {CanvasExecutionNotification::Kind::agentPaused, "agentPaused"},
     {CanvasExecutionNotification::Kind::agentResumed, "agentResumed"},
     {CanvasExecutionNotification::Kind::allAgentsPaused, "allAgentsPaused"},
     {CanvasExecutionNotification::Kind::allAgentsResumed, "allAgentsResumed"}});

}  // namespace tarvo
