#include "Canvas/CanvasEventFootprint.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {
namespace {

using Property = CanvasElementProperty;

CanvasElementProperties difference(const CanvasElement& before, const CanvasElement& after) {
    CanvasElementProperties changed;
    const auto compare = [&](const auto& was, const auto& is, Property property) {
        if (!(was == is)) changed.insert(property);
    };
    compare(before.x, after.x, Property::x);
    compare(before.y, after.y, Property::y);
    compare(before.width, after.width, Property::width);
    compare(before.height, after.height, Property::height);
    compare(before.angle, after.angle, Property::angle);
    compare(before.strokeColor, after.strokeColor, Property::strokeColor);
    compare(before.backgroundColor, after.backgroundColor, Property::backgroundColor);
    compare(before.text, after.text, Property::text);
    compare(before.locked, after.locked, Property::locked);
    compare(before.groupIDs, after.groupIDs, Property::groupIDs);
    compare(before.frameID, after.frameID, Property::frameID);
    compare(before.boundElements, after.boundElements, Property::bindings);
    compare(before.extra, after.extra, Property::bindings);
    compare(before.isDeleted, after.isDeleted, Property::existence);
    return changed;
}

CanvasElementProperties mutation(const CanvasEvent& event, const CanvasElement& after) {
    const auto image = std::find_if(event.beforeImages.begin(), event.beforeImages.end(),
                                    [&](const auto& candidate) { return candidate.elementID == after.id; });
    if (image == event.beforeImages.end() || !image->element) return {Property::existence};
    return difference(**image->element, after);
}

CanvasFootprint all(const std::vector<std::string>& ids, Property property) {
    CanvasFootprint footprint;
    for (const auto& id : ids) footprint.touch(id, {property});
    return footprint;
}

std::optional<CanvasFootprint> undone(const ProjectedTransaction* transaction) {
    if (transaction == nullptr) return std::nullopt;
    CanvasFootprint footprint;
    for (const auto& step : transaction->steps) {
        if (const auto* restored = std::get_if<CanvasUndoStep::RestoreElement>(&step.value))
            footprint.touch(restored->element->id, {Property::existence});
        if (const auto* removed = std::get_if<CanvasUndoStep::RemoveElement>(&step.value))
            footprint.touch(removed->elementID, {Property::existence});
    }
    return footprint;
}

}  // namespace

std::optional<CanvasFootprint> footprintOf(const CanvasEvent& event, const CanvasProjection& after) {
    using P = CanvasEventPayload;
    using Footprint = std::optional<CanvasFootprint>;
    return std::visit(overloaded{[](const P::ElementsCreated& created) -> Footprint {
                                     CanvasFootprint footprint;
                                     for (const auto& element : created.elements)
                                         footprint.touch(element->id, {Property::existence});
                                     return footprint;
                                 },
                                 [&](const P::ElementsMutated& mutated) -> Footprint {
                                     CanvasFootprint footprint;
                                     for (const auto& element : mutated.elements)
                                         footprint.touch(element->id, mutation(event, *element));
                                     return footprint;
                                 },
                                 [](const P::ElementsDeleted& deleted) -> Footprint {
                                     return all(deleted.elementIDs, Property::existence);
                                 },
                                 [](const P::ElementsRestored& restored) -> Footprint {
                                     return all(restored.elementIDs, Property::existence);
                                 },
                                 [](const P::GroupChanged& grouped) -> Footprint {
                                     return all(grouped.elementIDs, Property::groupIDs);
                                 },
                                 [](const P::FrameChanged& framed) -> Footprint {
                                     return all(framed.elementIDs, Property::frameID);
                                 },
                                 // Its own transaction holds the steps that would take the undo back.
                                 [&](const P::TransactionUndone&) -> Footprint {
                                     return undone(after.transaction(event.transactionID));
                                 },
                                 [](const P::MetadataChanged&) -> Footprint { return CanvasFootprint(); },
                                 [](const P::CommentAdded&) -> Footprint { return CanvasFootprint(); },
                                 [](const P::RoleAssigned&) -> Footprint { return CanvasFootprint(); },
                                 [](const P::SnapshotWritten&) -> Footprint { return CanvasFootprint(); }},
                      event.payload.value);
}

}  // namespace tarvo
