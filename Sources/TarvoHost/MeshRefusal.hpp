#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Mesh/A2AErrorCode.hpp"
#include "Mesh/ErrorExtensionV1.hpp"
#include "Mesh/MeshDeliveryDecision.hpp"
#include "Mesh/MeshHandle.hpp"

namespace tarvo {

/// Why the mesh did not do what it was asked. Nothing has changed then.
struct MeshRefusal {
    A2AErrorCode code = A2AErrorCode::invalidParams;
    /// Whole sentences for a model: why, and what to do next.
    std::string message;
    /// For a program, where a rule of the room refused.
    std::optional<ErrorExtensionV1> error{};

    /// A rule of the room speaks against it.
    [[nodiscard]] static MeshRefusal byRoom(std::string message, MeshErrorCode code, bool retryable = false);
    /// A routing rule keeps a message from that recipient.
    [[nodiscard]] static MeshRefusal byRule(MeshIgnoreReason reason, const MeshHandle& recipient);
    /// The message itself cannot be taken.
    [[nodiscard]] static MeshRefusal badMessage(std::string message);
    /// Whoever asks is no peer.
    [[nodiscard]] static MeshRefusal noPart();

    /// What to do about a routing rule's refusal, in a sentence.
    [[nodiscard]] static std::string_view advice(MeshIgnoreReason reason);
};

}  // namespace tarvo
