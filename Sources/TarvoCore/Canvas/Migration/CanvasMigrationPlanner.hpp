#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Canvas/State/CanvasProjection.hpp"

namespace tarvo {

/// What must happen to an event log so that it comes to what a scene and its sidecar say. Pure.
namespace CanvasMigrationPlanner {

using PlannedEvent = CanvasPlannedEvent;

/// The source that migrated events name as their provenance.
inline constexpr std::string_view migrationSource = "canvas.snapshot-store";
/// Who migrates.
[[nodiscard]] const CanvasActor& systemActor();

/// Elements of an event are gathered up to so many bytes of their JSON, before-images included; a single
/// larger one makes an event of its own.
inline constexpr std::size_t eventByteBudget = std::size_t{2} << 20;

/// Names the snapshot: sixteen hexadecimal digits over the scene's elements, view state and files and the
/// sidecar's title, default role and grants.
[[nodiscard]] std::string fingerprint(const CanvasDocument& document, const CanvasSidecar& sidecar);

/// The ids that stand more than once, in order.
[[nodiscard]] std::vector<std::string> duplicateElementIDs(const CanvasDocument& document);

/// Whether events can bring the projection's elements into the document's order: they change elements in
/// their places and add new ones in front of all, but move none.
[[nodiscard]] bool canKeepHistory(const CanvasProjection& projection, const CanvasDocument& document);

/// The events that bring the projection to the snapshot's content; none when it is there already. What is
/// equal is left out, so that after a partial run they are the rest. Elements come first and grants last: of
/// a log that was cut short nobody's rights are known, and so nobody edits it. An element that the document
/// lacks is deleted; a grant that the sidecar lacks becomes the default role, since events take none back.
///
/// Each event has a key that names the snapshot and the step, and that the projection has not seen.
[[nodiscard]] std::vector<PlannedEvent> plan(const CanvasProjection& projection,
                                             const CanvasDocument& document, const CanvasSidecar& sidecar,
                                             std::string_view fingerprint);

/// The elements that an event brings, changes or deletes.
[[nodiscard]] std::size_t elementCount(const CanvasEventPayload& payload);

}  // namespace CanvasMigrationPlanner
}  // namespace tarvo
