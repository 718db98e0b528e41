#include "Mesh/MeshCapabilityTiering.hpp"

namespace tarvo::MeshCapabilityTiering {

MeshCapabilityProfile profile(const MeshCapabilityContext& in) {
    using Tier = MeshCapabilityTier;
    using Reason = MeshIgnoreReason;
    if (!in.isSameHost) {
        constexpr auto reason = Reason::crossHostUnreachable;
        return {std::nullopt, {{Tier::reference, reason}, {Tier::read, reason}, {Tier::deliver, reason}}};
    }
    if (!in.isRegisteredPeer) {
        constexpr auto reason = Reason::recipientNotRunnable;
        return {Tier::reference, {{Tier::read, reason}, {Tier::deliver, reason}}};
    }
    if (!in.peerRuntimeSupportsMessaging)
        return {Tier::read, {{Tier::deliver, Reason::recipientNotRunnable}}};
    if (!in.hasDeliveryAdmission)
        return {Tier::read, {{Tier::deliver, Reason::deliveryRequiresTeamAdmission}}};
    return {Tier::deliver, {}};
}

MeshDeliveryDecision admit(MeshCapabilityTier requested, const MeshCapabilityContext& in) {
    const auto held = profile(in);
    if (held.tier && requested <= *held.tier) return MeshDeliveryDecision::deliver();
    const auto reason = held.withheld.find(requested);
    return MeshDeliveryDecision::ignoredByRule(
        reason == held.withheld.end() ? MeshIgnoreReason::crossHostUnreachable : reason->second);
}

}  // namespace tarvo::MeshCapabilityTiering
