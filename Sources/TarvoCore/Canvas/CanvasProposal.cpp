#include "Canvas/CanvasProposal.hpp"

#include <utility>

#include "Platform/FNV1a.hpp"

namespace tarvo {

std::string CanvasProposal::proposalID(CanvasOperationEnvelope envelope) {
    envelope.timestampMS = {};
    return FNV1a::hexText(FNV1a::hash64(encodeJSON(envelope)));
}

CanvasProposal CanvasProposal::of(CanvasOperationEnvelope envelope) {
    auto id = proposalID(envelope);
    return {std::move(id), std::move(envelope)};
}

}  // namespace tarvo
