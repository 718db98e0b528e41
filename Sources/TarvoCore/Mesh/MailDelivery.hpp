#pragma once

#include "Mesh/MailExtensionV1.hpp"

namespace tarvo {

enum class MailOrigin { peer, localHuman, threadContinuation };
enum class MailDeliveryMode { deliverNow, nextTurn, injectLive };

/// When mail is handed over.
namespace MailDeliveryPolicy {

/// By origin and liveness alone: what a person or an open thread says goes through at once, a peer's mail
/// into a live session if one can take it, else into the next turn.
[[nodiscard]] MailDeliveryMode mode(MailPriority priority, bool liveDeliveryAvailable, MailOrigin origin,
                                    bool onOpenThread);

}  // namespace MailDeliveryPolicy
}  // namespace tarvo
