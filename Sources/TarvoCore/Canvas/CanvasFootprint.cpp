#include "Canvas/CanvasFootprint.hpp"

#include <vector>

#include "Platform/Result.hpp"

namespace tarvo {

CanvasFootprint CanvasFootprint::of(const CanvasOperation& operation) {
    using Op = CanvasOperation;
    using Property = CanvasElementProperty;
    CanvasFootprint footprint;
    const auto touchAll = [&](const std::vector<std::string>& ids, CanvasElementProperties properties) {
        for (const auto& id : ids) footprint.touch(id, properties);
    };
    std::visit(
        overloaded{[&](const Op::CreateElements& create) {
                       for (const auto& element : create.elements)
                           footprint.touch(element.id, {Property::existence});
                   },
                   [&](const Op::UpdateElements& update) {
                       for (const auto& patch : update.patches)
                           footprint.touch(patch.id, patch.touchedProperties());
                   },
                   [&](const Op::MoveElements& move) {
                       touchAll(move.ids, {Property::x, Property::y});
                   },
                   [&](const Op::ConnectElements& connect) {
                       touchAll({connect.arrowID, connect.from, connect.to}, {Property::bindings});
                   },
                   [&](const Op::LockElements& lock) { touchAll(lock.ids, {Property::locked}); },
                   [&](const Op::DeleteElements& deletion) { touchAll(deletion.ids, {Property::existence}); },
                   [&](const Op::RestoreElements& restore) { touchAll(restore.ids, {Property::existence}); },
                   [&](const Op::GroupElements& group) { touchAll(group.ids, {Property::groupIDs}); },
                   [&](const Op::FrameElements& frame) { touchAll(frame.ids, {Property::frameID}); },
                   [](const Op::AssignRole&) {}, [](const Op::AddComment&) {}},
        operation.value);
    return footprint;
}

void CanvasFootprint::touch(const std::string& id, CanvasElementProperties properties) {
    if (!properties.empty()) touches[id].insert(properties);
}

CanvasFootprint CanvasFootprint::merging(const CanvasFootprint& other) const {
    auto merged = *this;
    for (const auto& [id, properties] : other.touches) merged.touch(id, properties);
    return merged;
}

}  // namespace tarvo
