#include "Mesh/MeshA2AAcceptance.hpp"

namespace tarvo::MeshA2AAcceptance {

Decision decide(std::string_view token, const UUID& threadID, const MeshCapabilityLedger& ledger,
                const MeshThreadRegistry& threads) {
    const auto agent = ledger.agentID(token);
    if (!agent) return RejectedUnknownToken{};
    const auto handle = ledger.handle(*agent);
    if (!handle) return RejectedUnknownToken{};
    const auto thread = threads.thread(threadID);
    if (!thread) return RejectedUnknownThread{};
    if (!thread->isOpen) return RejectedThreadClosed{};
    if (thread->recipient != *handle) return RejectedNotThreadRecipient{thread->recipient};
    return Accepted{*agent, *handle};
}

}  // namespace tarvo::MeshA2AAcceptance
