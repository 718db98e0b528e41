#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasState.hpp"
#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/State/CanvasElementLineage.hpp"
#include "Canvas/State/CanvasFoldAnomaly.hpp"
#include "Canvas/State/CanvasIdempotencyLedger.hpp"
#include "Canvas/State/ProjectedComment.hpp"
#include "Canvas/State/ProjectedTransaction.hpp"
#include "Platform/PersistentVector.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What a canvas's events come to. A plain value; copies cost little, whatever the size of the scene.
struct CanvasProjection {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t undoDepthLimit = 200;
    static constexpr std::size_t anomalyLimit = 200;

    std::int64_t version = currentVersion;
    /// Set by the first event.
    std::optional<std::string> canvasID;
    /// The last event's number; 0 when there is none.
    std::int64_t upToSeq = 0;
    /// Back to front, deleted ones included; no id stands twice.
    CanvasElementList elements;
    /// By the same positions: the event that created each element, which is its lineage.
    PersistentVector<std::int64_t> origins;
    std::optional<std::string> title;
    CanvasRole defaultRole = CanvasRole::viewer;
    CanvasGrants grants;
    CanvasComments comments;
    /// The newest `undoDepthLimit`.
    CanvasTransactions transactions;
    std::int64_t lastSnapshotSeq = 0;
    /// The newest `anomalyLimit`.
    PersistentVector<CanvasFoldAnomaly> anomalies;
    std::int64_t droppedAnomalyCount = 0;
    std::optional<CanvasIdempotencyLedger> idempotency;

    [[nodiscard]] std::vector<const CanvasElement*> liveElements() const;
    /// A null pointer when it is not retained.
    [[nodiscard]] const ProjectedTransaction* transaction(const UUID& id) const;
    [[nodiscard]] std::optional<std::size_t> commentIndex(std::string_view id) const;
    /// Nothing when the canvas has no such element.
    [[nodiscard]] std::optional<CanvasElementLineage> lineage(std::string_view elementID) const;

    [[nodiscard]] std::optional<CanvasEventID> idempotentOutcome(std::string_view forKey,
                                                                 std::string_view scope) const;
    [[nodiscard]] CanvasIdempotencyDecision idempotencyDecision(std::string_view forKey,
                                                                std::string_view scope) const;
    /// Notes the key of the event under its actor.
    void noteIdempotency(const CanvasEvent& of);

    bool operator==(const CanvasProjection&) const = default;
};

/// Holds the positions and lineages by element id too; a text in which they do not agree with the elements is
/// none of a projection.
struct CanvasProjectionForm {
    bool read(JSONDecoder<JSONReader>& from, CanvasProjection& projection) const;
    bool read(JSONDecoder<JSONValueReader>& from, CanvasProjection& projection) const;
    void write(JSONWriter& to, const CanvasProjection& projection) const;
    void write(JSONValueBuilder& to, const CanvasProjection& projection) const;
};
template <>
inline constexpr auto wire<CanvasProjection> = CanvasProjectionForm{};

}  // namespace tarvo
