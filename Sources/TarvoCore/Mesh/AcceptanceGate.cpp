#include "Mesh/AcceptanceGate.hpp"

#include <fmt/format.h>

#include <string_view>

namespace tarvo {
namespace {

/// The first thing that is wrong with evidence, or nothing.
std::optional<std::string_view> fault(const TaskEnvelope& envelope,
                                      const std::optional<TaskEnvelope::Evidence>& evidence) {
    if (!evidence || !evidence->acceptancePassed)
        return "Acceptance check did not pass; task remains incomplete.";
    if (evidence->provenance == TaskEnvelope::Evidence::Provenance::script) {
        if (evidence->passFailCommand != envelope.acceptanceCheck.passFailCommand)
            return "Recorded acceptance command does not match the task acceptance check; task remains "
                   "incomplete.";
        if (evidence->passFailExitStatus != 0)
            return "Recorded acceptance command did not exit successfully; task remains incomplete.";
    }
    if (evidence->verifierPassed != true)
        return "Fresh-context verification did not produce a passing independent verdict; task remains "
               "incomplete.";
    return std::nullopt;
}

}  // namespace

std::int64_t AcceptanceBlockLedger::count(const UUID& forTask) const {
    const auto found = counts_.find(forTask);
    return found == counts_.end() ? 0 : found->second;
}

std::int64_t AcceptanceBlockLedger::recordBlock(const UUID& forTask) {
    return ++counts_[forTask];
}

void AcceptanceBlockLedger::reset(const UUID& forTask) {
    counts_.erase(forTask);
}

AcceptanceGate::Decision AcceptanceGate::evaluate(
    const TaskEnvelope& envelope, const std::optional<TaskEnvelope::Evidence>& proposedEvidence) {
    const auto reason = fault(envelope, proposedEvidence);
    if (!reason) {
        ledger.reset(envelope.id);
        return Accept{};
    }
    const auto count = ledger.recordBlock(envelope.id);
    if (count < maxConsecutiveBlocks) return Block{std::string(*reason)};
    ledger.reset(envelope.id);
    return Escalate{
        fmt::format("Acceptance was refused {} consecutive times. {} Escalation required.", count, *reason)};
}

}  // namespace tarvo
