#include "Canvas/CanvasActivityEntry.hpp"

#include <utility>

#include "Platform/FNV1a.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

std::string onOneLine(std::string_view text) {
    std::string line;
    for (const auto codePoint : CodePoints(text))
        appendCodePoint(line, isControl(codePoint) || isLineSeparator(codePoint) ? U' ' : codePoint);
    return line;
}

/// Tells changes of one canvas apart, which differ in their revision, and those of different canvases well
/// enough.
std::string idOf(const CanvasActivityEntry& entry) {
    auto hash = FNV1a::hash64(entry.actorID);
    const auto add = [&](std::string_view part) { hash = FNV1a::hash64(part, FNV1a::hash64("\x01", hash)); };
    add(std::to_string(entry.revision));
    add(std::to_string(entry.timestampMS.value));
    add(entry.operationKind);
    for (const auto& target : entry.targetIDs) add(target);
    return FNV1a::hexText(hash);
}

}  // namespace

CanvasActivityEntry CanvasActivityEntry::of(Change change) {
    CanvasActivityEntry entry;
    entry.revision = change.revision;
    entry.actorID = std::move(change.actor.id);
    entry.actorKind = change.actor.kind;
    entry.actorName = std::move(change.actor.displayName);
    entry.operationKind = std::move(change.operationKind);
    entry.targetCount = static_cast<std::int64_t>(change.targetIDs.size());
    if (change.targetIDs.size() > retainedTargetLimit) change.targetIDs.resize(retainedTargetLimit);
    entry.targetIDs = std::move(change.targetIDs);
    entry.reason = std::move(change.reason);
    entry.timestampMS = change.timestampMS;
    entry.approvedBy = std::move(change.approvedBy);
    entry.id = idOf(entry);
    return entry;
}

std::string CanvasActivityEntry::logLine() const {
    std::string line = "[CANVAS] ";
    line += wireWord(actorKind);
    line += " " + actorName + ": " + operationKind + ", ";
    line += targetCount == 1 ? "1 element" : std::to_string(targetCount) + " elements";
    if (approvedBy) line += " — approved by " + *approvedBy;
    return onOneLine(line);
}

}  // namespace tarvo
