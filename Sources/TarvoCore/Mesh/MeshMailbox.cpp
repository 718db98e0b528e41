#include "Mesh/MeshMailbox.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvo {

MeshMailbox::MeshMailbox(std::int64_t maxDepthPerAgent)
    : maxDepthPerAgent_(static_cast<std::size_t>(std::max<std::int64_t>(maxDepthPerAgent, 1))) {}

MeshMailbox::DepositOutcome MeshMailbox::deposit(Entry entry, const UUID& forAgent) {
    if (entry.taskEnvelope && entry.taskEnvelope->evidence)
        recordEvidence(*entry.taskEnvelope->evidence, entry.taskEnvelope->id);
    auto& box = boxes_[forAgent];
    DepositOutcome outcome = Deposited{};
    if (box.size() >= maxDepthPerAgent_) {
        outcome = DepositedEvictingOldest{box.front().messageID};
        box.erase(box.begin());
    }
    box.push_back(std::move(entry));
    return outcome;
}

std::vector<MeshMailbox::Entry> MeshMailbox::drain(const UUID& forAgent) {
    auto box = boxes_.extract(forAgent);
    return box ? std::move(box.mapped()) : std::vector<Entry>();
}

std::vector<MeshMailbox::Entry> MeshMailbox::drain(const UUID& forAgent,
                                                   const std::function<bool(const Entry&)>& where) {
    const auto box = boxes_.find(forAgent);
    if (box == boxes_.end()) return {};
    auto& entries = box->second;
    const auto passing = std::stable_partition(entries.begin(), entries.end(),
                                               [&](const Entry& entry) { return !where(entry); });
    std::vector<Entry> drained(std::make_move_iterator(passing), std::make_move_iterator(entries.end()));
    entries.erase(passing, entries.end());
    if (entries.empty()) boxes_.erase(box);
    return drained;
}

std::vector<MeshMailbox::Entry> MeshMailbox::peek(const UUID& forAgent) const {
    const auto box = boxes_.find(forAgent);
    return box == boxes_.end() ? std::vector<Entry>() : box->second;
}

bool MeshMailbox::hasMail(const UUID& forAgent) const {
    const auto box = boxes_.find(forAgent);
    return box != boxes_.end() && !box->second.empty();
}

std::vector<UUID> MeshMailbox::pendingAgentIDs() const {
    std::vector<UUID> agents;
    agents.reserve(boxes_.size());
    for (const auto& [agent, box] : boxes_) {
        if (!box.empty()) agents.push_back(agent);
    }
    // The order of the bytes is that of the texts.
    std::sort(agents.begin(), agents.end());
    return agents;
}

std::vector<UUID> MeshMailbox::discard(const UUID& forAgent) {
    std::vector<UUID> threads;
    for (const auto& entry : drain(forAgent)) threads.push_back(entry.threadID);
    return threads;
}

void MeshMailbox::recordEvidence(const TaskEnvelope::Evidence& evidence, const UUID& forTaskID) {
    const bool isNew = evidenceByTaskID_.insert_or_assign(forTaskID, evidence).second;
    if (!isNew) evidenceOrder_.remove(forTaskID);
    evidenceOrder_.push_back(forTaskID);
    if (evidenceOrder_.size() <= maxRetainedEvidenceCount) return;
    evidenceByTaskID_.erase(evidenceOrder_.front());
    evidenceOrder_.pop_front();
}

std::optional<TaskEnvelope::Evidence> MeshMailbox::evidence(const UUID& forTaskID) const {
    const auto found = evidenceByTaskID_.find(forTaskID);
    return found == evidenceByTaskID_.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace tarvo
