#include "Mesh/MailDelivery.hpp"

namespace tarvo::MailDeliveryPolicy {

MailDeliveryMode mode(MailPriority /*priority*/, bool liveDeliveryAvailable, MailOrigin origin,
                      bool /*onOpenThread*/) {
    if (origin != MailOrigin::peer) return MailDeliveryMode::deliverNow;
    return liveDeliveryAvailable ? MailDeliveryMode::injectLive : MailDeliveryMode::nextTurn;
}

}  // namespace tarvo::MailDeliveryPolicy
