#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "TarvoHost/MeshDesk.hpp"

namespace tarvo {

/// One message on its way, with what the desk found out about it.
struct MeshDesk::Posting {
    const Outgoing& message;
    UUID to;
    MeshHandle fromHandle;
    MeshHandle toHandle;
    MailOrigin origin = MailOrigin::peer;
    MeshVisibility visibility = MeshVisibility::directed;
    std::set<MeshHandle> addressees{};
    std::optional<MeshHandle> zone{};
    UUID rootTriggerID{};
    /// Of the sender's turn.
    std::int64_t senderDepth = 0;
    UUID triggerID{};
    /// The thread that it goes on with, if one is open.
    std::optional<UUID> thread{};

    [[nodiscard]] bool isAnswer() const { return origin == MailOrigin::threadContinuation; }
};

}  // namespace tarvo
