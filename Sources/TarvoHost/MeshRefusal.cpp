#include "TarvoHost/MeshRefusal.hpp"

#include <fmt/format.h>

namespace tarvo {
namespace {

MeshErrorCode codeOf(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return MeshErrorCode::budgetExhausted;
        case MeshIgnoreReason::selfAddressed:
        case MeshIgnoreReason::duplicateOfRecent:
            return MeshErrorCode::loopProtection;
        default:
            return MeshErrorCode::forbidden;
    }
}

}  // namespace

MeshRefusal MeshRefusal::byRoom(std::string message, MeshErrorCode code, bool retryable) {
    return {A2AErrorCode::unsupportedOperation, std::move(message),
            ErrorExtensionV1{.code = code, .retryable = retryable}};
}

MeshRefusal MeshRefusal::byRule(MeshIgnoreReason reason, const MeshHandle& recipient) {
    return byRoom(
        fmt::format("{} did not get it: {} {}", recipient.rawValue(), displayText(reason), advice(reason)),
        codeOf(reason));
}

MeshRefusal MeshRefusal::badMessage(std::string message) {
    return {A2AErrorCode::invalidParams, std::move(message),
            ErrorExtensionV1{.code = MeshErrorCode::validationError}};
}

MeshRefusal MeshRefusal::noPart() {
    return {A2AErrorCode::invalidRequest, "You take no part in the mesh."};
}

std::string_view MeshRefusal::advice(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::notAddressed:
        case MeshIgnoreReason::selfAddressed:
            return "Call agent_list_peers and address one of those.";
        case MeshIgnoreReason::senderMuted:
            return "Only the user can change that (tarvo mesh unmute). Do not send it another way.";
        case MeshIgnoreReason::outOfZone:
            return "Address it directly, or leave it.";
        case MeshIgnoreReason::duplicateOfRecent:
            return "It was delivered already: wait for the answer.";
        case MeshIgnoreReason::threadClosed:
            return "To write again, begin a new thread: agent_reply with to.";
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return "It ends here. Finish what you can by yourself, and tell the user what is left.";
        case MeshIgnoreReason::recipientNotRunnable:
            return "It needs a provider first: agent_set_provider.";
        case MeshIgnoreReason::deliveryRequiresTeamAdmission:
            return "Ask for a shared channel first: agent_invite_to_channel, which the user decides.";
        case MeshIgnoreReason::crossHostUnreachable:
            return "It cannot be reached from here.";
    }
    return "";
}

}  // namespace tarvo
