#pragma once

#include <map>
#include <optional>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshDeliveryDecision.hpp"

namespace tarvo {

/// How far one agent may reach another; each tier holds those before it.
enum class MeshCapabilityTier { reference, read, deliver };
/// `wireWord` gives what the field calls the `wireName`.
template <>
inline constexpr auto wire<MeshCapabilityTier> =
    words<MeshCapabilityTier>({{MeshCapabilityTier::reference, "reference"},
                               {MeshCapabilityTier::read, "read"},
                               {MeshCapabilityTier::deliver, "deliver"}});

struct MeshCapabilityContext {
    bool isSameHost = false;
    bool isRegisteredPeer = false;
    bool peerRuntimeSupportsMessaging = false;
    /// Both are in one team, channel or the like.
    bool hasDeliveryAdmission = false;
};

struct MeshCapabilityProfile {
    /// The highest that is held.
    std::optional<MeshCapabilityTier> tier{};
    /// Why each higher one is not.
    std::map<MeshCapabilityTier, MeshIgnoreReason> withheld{};
    bool operator==(const MeshCapabilityProfile&) const = default;
};

namespace MeshCapabilityTiering {

[[nodiscard]] MeshCapabilityProfile profile(const MeshCapabilityContext& in);
[[nodiscard]] MeshDeliveryDecision admit(MeshCapabilityTier requested, const MeshCapabilityContext& in);

}  // namespace MeshCapabilityTiering
}  // namespace tarvo
