#pragma once

#include <string_view>
#include <variant>

#include "Mesh/MeshCapabilityLedger.hpp"
#include "Mesh/MeshThreadRegistry.hpp"

namespace tarvo {

/// Whether a call may touch the thread that it names.
namespace MeshA2AAcceptance {

struct Accepted {
    UUID agentID;
    MeshHandle handle;
    bool operator==(const Accepted&) const = default;
};
struct RejectedNotThreadRecipient {
    /// Whom the thread is addressed to.
    MeshHandle expected;
    bool operator==(const RejectedNotThreadRecipient&) const = default;
};
struct RejectedUnknownToken {
    bool operator==(const RejectedUnknownToken&) const = default;
};
struct RejectedUnknownThread {
    bool operator==(const RejectedUnknownThread&) const = default;
};
struct RejectedThreadClosed {
    bool operator==(const RejectedThreadClosed&) const = default;
};
using Decision = std::variant<Accepted, RejectedNotThreadRecipient, RejectedUnknownToken,
                              RejectedUnknownThread, RejectedThreadClosed>;

[[nodiscard]] inline bool isAccepted(const Decision& decision) {
    return std::holds_alternative<Accepted>(decision);
}

/// The token first, then the thread, then whether it is open, then whose turn it is.
[[nodiscard]] Decision decide(std::string_view token, const UUID& threadID,
                              const MeshCapabilityLedger& ledger, const MeshThreadRegistry& threads);

}  // namespace MeshA2AAcceptance
}  // namespace tarvo
