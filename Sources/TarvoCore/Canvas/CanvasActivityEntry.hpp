#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/Events/CanvasActor.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// One line of a canvas's history, for people to read.
struct CanvasActivityEntry {
    static constexpr std::size_t retainedTargetLimit = 20;

    std::string id;
    /// The revision that the change made.
    std::int64_t revision = 0;
    std::string actorID;
    CanvasActorKind actorKind = CanvasActorKind::human;
    std::string actorName;
    std::string operationKind;
    /// The first of the targets, `retainedTargetLimit` at most.
    std::vector<std::string> targetIDs;
    /// How many there were in truth.
    std::int64_t targetCount = 0;
    std::string reason;
    Milliseconds timestampMS;
    std::optional<std::string> approvedBy;

    struct Change {
        std::int64_t revision = 0;
        CanvasActor actor;
        std::string operationKind;
        std::vector<std::string> targetIDs;
        std::string reason;
        Milliseconds timestampMS;
        std::optional<std::string> approvedBy;
    };
    /// The entry of a change. Its id follows from the change: equal changes have equal ids.
    [[nodiscard]] static CanvasActivityEntry of(Change change);

    /// "[CANVAS] agent Ada: createElements, 3 elements — approved by Grace"; one line whatever stands in the
    /// fields.
    [[nodiscard]] std::string logLine() const;

    bool operator==(const CanvasActivityEntry&) const = default;
};

template <>
inline constexpr auto wire<CanvasActivityEntry> =
    record(required("id", &CanvasActivityEntry::id), defaulted("revision", &CanvasActivityEntry::revision),
           defaulted("actorID", &CanvasActivityEntry::actorID),
           defaulted("actorKind", &CanvasActivityEntry::actorKind),
           defaulted("actorName", &CanvasActivityEntry::actorName),
           defaulted("operationKind", &CanvasActivityEntry::operationKind),
           defaulted("targetIDs", &CanvasActivityEntry::targetIDs),
           defaulted("targetCount", &CanvasActivityEntry::targetCount),
           defaulted("reason", &CanvasActivityEntry::reason),
           defaulted("timestampMS", &CanvasActivityEntry::timestampMS),
           absentWhenEmpty("approvedBy", &CanvasActivityEntry::approvedBy));

}  // namespace tarvo
