#include "Mesh/MeshDeliveryDecision.hpp"

namespace tarvo {

std::string_view rawValue(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::notAddressed:
            return "notAddressed";
        case MeshIgnoreReason::selfAddressed:
            return "selfAddressed";
        case MeshIgnoreReason::senderMuted:
            return "senderMuted";
        case MeshIgnoreReason::outOfZone:
            return "outOfZone";
        case MeshIgnoreReason::duplicateOfRecent:
            return "duplicateOfRecent";
        case MeshIgnoreReason::threadClosed:
            return "threadClosed";
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return "cascadeBudgetExhausted";
        case MeshIgnoreReason::recipientNotRunnable:
            return "recipientNotRunnable";
        case MeshIgnoreReason::deliveryRequiresTeamAdmission:
            return "deliveryRequiresTeamAdmission";
        case MeshIgnoreReason::crossHostUnreachable:
            return "crossHostUnreachable";
    }
    return {};
}

std::string_view displayText(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::notAddressed:
            return "Not addressed to this agent.";
        case MeshIgnoreReason::selfAddressed:
            return "An agent can't message itself.";
        case MeshIgnoreReason::senderMuted:
            return "This sender is muted for that agent.";
        case MeshIgnoreReason::outOfZone:
            return "That agent is outside the zone this message was scoped to.";
        case MeshIgnoreReason::duplicateOfRecent:
            return "Identical to a message already delivered on this thread.";
        case MeshIgnoreReason::threadClosed:
            return "The thread was closed before this could be delivered.";
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return "This chain has used up its run budget.";
        case MeshIgnoreReason::recipientNotRunnable:
            return "That agent has no local CLI to run.";
        case MeshIgnoreReason::deliveryRequiresTeamAdmission:
            return "Delivery to that agent requires shared team or channel membership; it can still be "
                   "referenced and read.";
        case MeshIgnoreReason::crossHostUnreachable:
            return "That agent is on another host; the local mesh is loopback-only.";
    }
    return {};
}

std::string_view rawValue(MeshDeclineOrigin origin) {
    return origin == MeshDeclineOrigin::rule ? "rule" : "model";
}

std::string_view displayLabel(MeshDeclineOrigin origin) {
    return origin == MeshDeclineOrigin::rule ? "ignored (routing rule, no run)"
                                             : "declined (agent chose not to reply — run billed)";
}

}  // namespace tarvo
