#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "Mesh/TaskEnvelope.hpp"

namespace tarvo {

/// How many times in a row each task was refused.
class AcceptanceBlockLedger {
  public:
    [[nodiscard]] std::int64_t count(const UUID& forTask) const;
    /// Gives the new count.
    std::int64_t recordBlock(const UUID& forTask);
    void reset(const UUID& forTask);

  private:
    std::unordered_map<UUID, std::int64_t> counts_;
};

/// Whether the evidence for a task's completion is good enough. A plain value.
class AcceptanceGate {
  public:
    static constexpr std::int64_t defaultMaxConsecutiveBlocks = 8;

    struct Block {
        std::string reason;
        bool operator==(const Block&) const = default;
    };
    /// So many refusals in a row call for a person.
    struct Escalate {
        std::string reason;
        bool operator==(const Escalate&) const = default;
    };
    struct Accept {
        bool operator==(const Accept&) const = default;
    };
    using Decision = std::variant<Block, Escalate, Accept>;

    std::int64_t maxConsecutiveBlocks = defaultMaxConsecutiveBlocks;
    AcceptanceBlockLedger ledger{};

    /// The author of the work cannot pass alone: a separate reviewer's verdict is asked whatever else holds.
    Decision evaluate(const TaskEnvelope& envelope,
                      const std::optional<TaskEnvelope::Evidence>& proposedEvidence);
};

}  // namespace tarvo
