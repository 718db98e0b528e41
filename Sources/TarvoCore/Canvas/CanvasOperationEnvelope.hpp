#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Canvas/CanvasOperation.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// An operation with all that is needed to judge it.
struct CanvasOperationEnvelope {
    CanvasOperation operation;
    CanvasActor actor;
    /// The revision that the canvas must have for the operation to land as it is.
    std::int64_t expectedRevision = 0;
    /// The revision that the actor had seen, when it may be merged onto a later one.
    std::optional<std::int64_t> baseRevision;
    /// The workspace that the actor acts from.
    std::optional<UUID> workspaceID;
    std::string reason;
    Milliseconds timestampMS;

    bool operator==(const CanvasOperationEnvelope&) const = default;
};

template <>
inline constexpr auto wire<CanvasOperationEnvelope> =
    record(required("operation", &CanvasOperationEnvelope::operation),
           required("actor", &CanvasOperationEnvelope::actor),
           required("expectedRevision", &CanvasOperationEnvelope::expectedRevision),
           absentWhenEmpty("baseRevision", &CanvasOperationEnvelope::baseRevision),
           absentWhenEmpty("workspaceID", &CanvasOperationEnvelope::workspaceID),
           required("reason", &CanvasOperationEnvelope::reason),
           required("timestampMS", &CanvasOperationEnvelope::timestampMS));

}  // namespace tarvo
