#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "Mesh/CascadeExtensionV1.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Whether a turn may happen, decided before anything runs. A plain value, of which an owner keeps one for
/// each room; what it remembers only grows.
class CascadeAdmission {
  public:
    struct Key {
        UUID trigger;
        UUID agent;
        std::int64_t depth = 0;
        bool operator==(const Key&) const = default;
    };

    struct AgentReply {
        std::int64_t depth = 0;
    };
    /// The reply on an open thread: it may finish above the ceiling.
    struct ThreadContinuation {
        std::int64_t depth = 0;
    };
    struct Human {};
    using Origin = std::variant<AgentReply, ThreadContinuation, Human>;

    struct Admit {
        bool operator==(const Admit&) const = default;
    };
    struct RefusedDepthCeiling {
        std::int64_t depth;
        std::int64_t ceiling;
        bool operator==(const RefusedDepthCeiling&) const = default;
    };
    struct RefusedDuplicateTurn {
        bool operator==(const RefusedDuplicateTurn&) const = default;
    };
    struct RefusedCooldown {
        bool operator==(const RefusedCooldown&) const = default;
    };
    struct RefusedCascadeBudget {
        bool operator==(const RefusedCascadeBudget&) const = default;
    };
    struct RefusedConcurrencyCeiling {
        bool operator==(const RefusedConcurrencyCeiling&) const = default;
    };
    using Admission = std::variant<Admit, RefusedDepthCeiling, RefusedDuplicateTurn, RefusedCooldown,
                                   RefusedCascadeBudget, RefusedConcurrencyCeiling>;

    struct ResolvedCascade {
        std::int64_t effectiveDepth = 0;
        CascadeTreeBudget effectiveBudget{};
        bool isForeignRoot = false;
        bool operator==(const ResolvedCascade&) const = default;
    };

    std::int64_t maxConcurrentRuns = 3;
    std::int64_t maxRunsPerCascade = 8;
    /// Enforced by the owner.
    std::int64_t maxQueuedRuns = 8;
    /// In seconds; enforced by the owner.
    double perRunTimeout = 120.0;
    /// At 0 the replies of agents do not chain at all.
    std::int64_t maxCascadeDepth = 0;
    /// In seconds.
    double cooldown = 0.0;

    struct Turn {
        UUID rootTriggerID{};
        UUID triggerID{};
        UUID agentID{};
        Origin origin;
        std::int64_t inFlight = 0;
        Milliseconds now{};
    };
    /// Depth, repetition, cooldown, budget, concurrency, in this order. A refusal records nothing.
    Admission admit(const Turn& turn);
    [[nodiscard]] std::int64_t runsSpent(const UUID& forRoot) const;
    [[nodiscard]] std::int64_t remainingRuns(const UUID& forRoot) const;

    /// Joins what a peer claims with what this host knows: a peer can lower the budget and raise the depth,
    /// never the reverse. Without a local depth the root is foreign.
    [[nodiscard]] static ResolvedCascade resolve(const CascadeExtensionV1& claim,
                                                 std::optional<std::int64_t> localResolvedDepth,
                                                 const CascadeTreeBudget& localBudget,
                                                 const CascadeTreeBudget& foreignRootBudget);

  private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    std::unordered_set<Key, KeyHash> visited_;
    std::unordered_map<UUID, std::int64_t> runsPerCascade_;
    std::unordered_map<Key, Milliseconds, KeyHash> lastAdmittedAt_;
};

}  // namespace tarvo
