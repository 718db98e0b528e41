#include "Canvas/StoredCanvas.hpp"

#include <utility>

namespace tarvo {

CanvasStore::Options StoredCanvas::patient() {
    return {.derivationDelay = std::chrono::hours(1)};
}

StoredCanvas::StoredCanvas(const std::filesystem::path& root, CanvasStore::Options options)
    : files(root),
      store(files, clock, options),
      address{"plan", *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e")} {}

void StoredCanvas::makeOwner() {
    CanvasPlannedEvent grant{{CanvasEventPayload::RoleAssigned{storedOwner.id, CanvasRole::owner}}, "grant"};
    static_cast<void>(store.record(address, {std::move(grant)}, storedOwner, {}));
}

CanvasSubmission StoredCanvas::creation(const std::string& id, std::string key) {
    CanvasElement element;
    element.id = id;
    element.type = "rectangle";
    return {.operation = {CanvasOperation::CreateElements{{element}}},
            .actor = storedOwner,
            .expectedRevision = store.projection(address)->upToSeq,
            .reason = "drawing",
            .actorWorkspaceID = address.workspaceID,
            .idempotencyKey = std::move(key)};
}

CanvasSubmission StoredCanvas::movement(const std::string& id, double x) {
    auto moved = creation(id);
    CanvasElementPatch patch;
    patch.id = id;
    patch.x = x;
    moved.operation = {CanvasOperation::UpdateElements{{patch}}};
    return moved;
}

std::optional<std::int64_t> StoredCanvas::draw(const std::string& id) {
    return revisionOf(submit(creation(id)));
}

std::filesystem::path StoredCanvas::file(const std::string& suffix) const {
    return files.root() / address.workspaceID.text() / (address.canvasID + suffix);
}

bool StoredCanvas::has(const std::string& id) {
    const auto projection = store.projection(address);
    return projection && projection->elements.find(id).has_value();
}

std::optional<std::int64_t> revisionOf(const CanvasStore::Outcome<CanvasApplyOutcome>& outcome) {
    const auto* applied = outcome ? std::get_if<CanvasApplyOutcome::Applied>(&outcome->value) : nullptr;
    return applied != nullptr ? std::optional(applied->entry.revision) : std::nullopt;
}

}  // namespace tarvo
