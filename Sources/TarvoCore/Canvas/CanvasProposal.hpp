#pragma once

#include <string>

#include "Canvas/CanvasOperationEnvelope.hpp"
#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// An operation that waits for someone with the right to approve it.
struct CanvasProposal {
    std::string id;
    CanvasOperationEnvelope envelope;

    /// The same for the same content, whenever it is sent, so that a proposal made twice is one. Its numbers
    /// must be finite.
    [[nodiscard]] static std::string proposalID(CanvasOperationEnvelope envelope);
    [[nodiscard]] static CanvasProposal of(CanvasOperationEnvelope envelope);

    bool operator==(const CanvasProposal&) const = default;
};

template <>
inline constexpr auto wire<CanvasProposal> = record(required("id", &CanvasProposal::id),
                                                    required("envelope", &CanvasProposal::envelope));

}  // namespace tarvo
