#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "Mesh/MailDelivery.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/MeshInstant.hpp"
#include "Mesh/TaskEnvelope.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What waits for each agent's next run: a small box, oldest first, that drops its oldest for a new one. The
/// evidence of finished tasks is kept apart and somewhat longer. A plain value in memory.
class MeshMailbox {
  public:
    static constexpr std::size_t defaultDepth = 4;
    static constexpr std::size_t maxRetainedEvidenceCount = 256;

    struct Entry {
        UUID messageID{};
        UUID threadID{};
        MeshHandle sender{};
        std::string text{};
        /// The cascade depth of the sender's turn.
        std::int64_t senderDepth = 0;
        /// What began the cascade.
        UUID rootTriggerID{};
        std::optional<TaskEnvelope> taskEnvelope{};
        std::vector<TaskEnvelope::Artifact> artifacts{};
        MailOrigin origin = MailOrigin::peer;
        MeshInstant receivedAt{};
        bool operator==(const Entry&) const = default;
    };

    struct Deposited {
        bool operator==(const Deposited&) const = default;
    };
    struct DepositedEvictingOldest {
        /// The message that made room. Its thread is not closed by the mailbox.
        UUID evicted;
        bool operator==(const DepositedEvictingOldest&) const = default;
    };
    using DepositOutcome = std::variant<Deposited, DepositedEvictingOldest>;

    /// A depth below 1 counts as 1.
    explicit MeshMailbox(std::int64_t maxDepthPerAgent = defaultDepth);

    [[nodiscard]] std::size_t maxDepthPerAgent() const { return maxDepthPerAgent_; }
    DepositOutcome deposit(Entry entry, const UUID& forAgent);
    /// All entries, oldest first; the box is empty then.
    std::vector<Entry> drain(const UUID& forAgent);
    /// Those that pass, oldest first; the others stay.
    std::vector<Entry> drain(const UUID& forAgent, const std::function<bool(const Entry&)>& where);
    [[nodiscard]] std::vector<Entry> peek(const UUID& forAgent) const;
    [[nodiscard]] bool hasMail(const UUID& forAgent) const;
    /// Ascending by their text.
    [[nodiscard]] std::vector<UUID> pendingAgentIDs() const;
    /// Empties the box; gives the thread of each entry, repeats kept, so that the caller can close them.
    std::vector<UUID> discard(const UUID& forAgent);

    /// Only the newest are kept; to record a task's again makes it the newest.
    void recordEvidence(const TaskEnvelope::Evidence& evidence, const UUID& forTaskID);
    [[nodiscard]] std::optional<TaskEnvelope::Evidence> evidence(const UUID& forTaskID) const;

  private:
    std::size_t maxDepthPerAgent_;
    std::unordered_map<UUID, std::vector<Entry>> boxes_;
    std::unordered_map<UUID, TaskEnvelope::Evidence> evidenceByTaskID_;
    std::list<UUID> evidenceOrder_;
};

}  // namespace tarvo
