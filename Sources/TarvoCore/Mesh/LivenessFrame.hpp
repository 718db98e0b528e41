#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Mesh/A2AMessage.hpp"
#include "Mesh/LivenessExtensionV1.hpp"
#include "Mesh/RoomExtensionV1.hpp"

namespace tarvo {

/// The end of a peer's turn as a system message that peers can read.
namespace LivenessFrame {

inline constexpr std::string_view systemMarker = "[system:liveness]";
inline constexpr MeshMessageKind messageKind = MeshMessageKind::system;

struct ProcessExit {
    /// -1 for one that a signal ended.
    std::int64_t status = 0;
    bool producedReply = false;
    bool wasCancelled = false;
    bool wasTimedOut = false;
    LivenessPeer peer{};
    MeshInstant observedAt{};
};
[[nodiscard]] LivenessExtensionV1 fromProcessExit(const ProcessExit& exit);
/// One sentence.
[[nodiscard]] std::string summary(LivenessReason reason, const MeshHandle& peer);
/// The marker, the sentence, how it is known, and 200 characters of detail.
[[nodiscard]] std::string render(const LivenessExtensionV1& frame);
/// A message without a text: whoever wants words renders the frame in its metadata.
[[nodiscard]] A2AMessage message(const LivenessExtensionV1& frame, const std::string& contextId);

}  // namespace LivenessFrame
}  // namespace tarvo
