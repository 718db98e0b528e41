#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/Events/CanvasActor.hpp"
#include "Canvas/Events/CanvasElementBeforeImage.hpp"
#include "Canvas/Events/CanvasEventID.hpp"
#include "Canvas/Events/CanvasEventPayload.hpp"
#include "Canvas/Events/CanvasProvenance.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// One committed change of a canvas, with all that is needed to repeat it and to take it back. Copies share
/// the elements in it.
struct CanvasEvent {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t schemaVersion = currentVersion;
    CanvasEventID id;
    /// As it was given, not as file names have it.
    std::string canvasID;
    UUID workspaceID;
    CanvasActor actor;
    CanvasRole roleAtTimeOfAction = CanvasRole::viewer;
    /// All events of one operation share it.
    UUID transactionID;
    /// Names the actor's request, so that asked again it is not done again; may be empty.
    std::string idempotencyKey;
    /// The event that caused this one.
    std::optional<CanvasEventID> causationID;
    /// The head of the log when this was committed.
    std::optional<CanvasEventID> parentEventID;
    CanvasProvenance provenance;
    Milliseconds timestampMS;
    /// The touched elements as they were.
    std::vector<CanvasElementBeforeImage> beforeImages;
    CanvasEventPayload payload;

    bool operator==(const CanvasEvent&) const = default;
};

template <>
inline constexpr auto wire<CanvasEvent> = record(
    required("schemaVersion", &CanvasEvent::schemaVersion), required("id", &CanvasEvent::id),
    required("canvasID", &CanvasEvent::canvasID), required("workspaceID", &CanvasEvent::workspaceID),
    required("actor", &CanvasEvent::actor), required("roleAtTimeOfAction", &CanvasEvent::roleAtTimeOfAction),
    required("transactionID", &CanvasEvent::transactionID),
    required("idempotencyKey", &CanvasEvent::idempotencyKey),
    absentWhenEmpty("causationID", &CanvasEvent::causationID),
    absentWhenEmpty("parentEventID", &CanvasEvent::parentEventID),
    required("provenance", &CanvasEvent::provenance), required("timestampMS", &CanvasEvent::timestampMS),
    required("beforeImages", &CanvasEvent::beforeImages), required("payload", &CanvasEvent::payload));

}  // namespace tarvo
