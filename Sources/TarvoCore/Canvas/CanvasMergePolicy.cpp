#include "Canvas/CanvasMergePolicy.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Canvas/CanvasElementProperties.hpp"
#include "Platform/Result.hpp"

namespace tarvo {
namespace {

using Op = CanvasOperation;
using Conflict = CanvasMergeConflict;
using Property = CanvasElementProperty;

constexpr auto propertyCount = static_cast<std::size_t>(Property::existence) + 1;

/// By property: those that are independent of it.
constexpr auto independentOf = [] {
    std::array<CanvasElementProperties, propertyCount> table;
    for (const auto& [first, second] : CanvasMergePolicy::independentPairs) {
        table[static_cast<std::size_t>(first)].insert(second);
        table[static_cast<std::size_t>(second)].insert(first);
    }
    return table;
}();

bool isLive(const CanvasDocument& document, const std::string& id) {
    const auto* element = document.element(id);
    return element != nullptr && !element->isDeleted;
}

bool areLive(const CanvasDocument& document, const std::vector<std::string>& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](const auto& id) { return isLive(document, id); });
}

/// Whether all that a grouping or framing puts together is still there; so it is for all other operations.
bool isMembershipSound(const Op& operation, const CanvasDocument& document) {
    if (const auto* group = std::get_if<Op::GroupElements>(&operation.value))
        return areLive(document, group->ids);
    if (const auto* frame = std::get_if<Op::FrameElements>(&operation.value))
        return areLive(document, frame->ids) && (!frame->frameID || isLive(document, *frame->frameID));
    return true;
}

std::optional<Conflict> conflictIn(const std::string& id, CanvasElementProperties incoming,
                                   CanvasElementProperties intervening, bool isSound) {
    if (incoming.contains(Property::existence) || intervening.contains(Property::existence))
        return Conflict{Conflict::ExistenceChanged{id}};
    if (incoming.contains(Property::text) && intervening.contains(Property::text))
        return Conflict{Conflict::ConcurrentTextEdit{id}};
    if (!isSound) return Conflict{Conflict::MembershipStale{id}};
    for (const auto property : incoming) {
        if (intervening.contains(property)) return Conflict{Conflict::SameProperty{id, property}};
    }
    for (const auto ours : incoming) {
        for (const auto theirs : intervening) {
            if (!CanvasMergePolicy::areIndependent(ours, theirs))
                return Conflict{Conflict::PropertiesNotIndependent{id, ours, theirs}};
        }
    }
    return std::nullopt;
}

/// Whether the frame that elements shall go into was deleted since: none of them need have been touched.
bool wentWithItsFrame(const Op& operation, const CanvasFootprint& against, const CanvasDocument& document) {
    const auto* frame = std::get_if<Op::FrameElements>(&operation.value);
    return frame != nullptr && frame->frameID && against.touches.contains(*frame->frameID) &&
           !isLive(document, *frame->frameID);
}

}  // namespace

bool CanvasMergePolicy::areIndependent(CanvasElementProperty a, CanvasElementProperty b) {
    return independentOf[static_cast<std::size_t>(a)].contains(b);
}

CanvasMergeDecision CanvasMergePolicy::decide(const CanvasOperation& incoming, const CanvasFootprint& against,
                                              const CanvasDocument& in) {
    const auto footprint = CanvasFootprint::of(incoming);
    const auto isSound = isMembershipSound(incoming, in);
    for (const auto& [id, properties] : footprint.touches) {
        const auto met = against.touches.find(id);
        if (met == against.touches.end()) continue;
        if (auto conflict = conflictIn(id, properties, met->second, isSound)) return {*std::move(conflict)};
    }
    if (!footprint.touches.empty() && wentWithItsFrame(incoming, against, in))
        return {Conflict{Conflict::MembershipStale{footprint.touches.begin()->first}}};
    return {CanvasMergeDecision::AutoMerge{}};
}

}  // namespace tarvo
