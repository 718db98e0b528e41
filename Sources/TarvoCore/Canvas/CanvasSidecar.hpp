#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "Canvas/CanvasActivityEntry.hpp"
#include "Canvas/CanvasProposal.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// What a scene file has no place for; it lies beside the scene.
struct CanvasSidecar {
    static constexpr std::size_t activityLimit = 500;
    static constexpr std::size_t proposalLimit = 50;
    /// The highest role that a file may give to everyone.
    static constexpr CanvasRole maxPersistedDefaultRole = CanvasRole::commenter;
    /// The highest revision that a file may claim; there is room for all that can follow.
    static constexpr std::int64_t maxPersistedRevision = std::int64_t{1} << 53;

    std::string id;
    std::string title;
    std::int64_t revision = 0;
    /// By actor id.
    std::map<std::string, CanvasRole> grants;
    /// The role of everyone without a grant.
    CanvasRole defaultRole = CanvasRole::viewer;
    /// Oldest first.
    std::vector<CanvasActivityEntry> activity;
    /// Oldest first.
    std::vector<CanvasProposal> proposals;
    Milliseconds createdAtMS;
    Milliseconds updatedAtMS;
    /// Of a canvas that an agent created.
    std::optional<AgentSurfaceProvenance> agentProvenance;

    /// The sidecar with what a hand-edited file may claim: entries and proposals of bad reason or actor name
    /// dropped, the newest of each kept up to the limits, the default role and the revision held down.
    [[nodiscard]] CanvasSidecar validated() const;

    /// Adds to the history, whose oldest entry goes above the limit.
    void note(CanvasActivityEntry entry);
    /// Adds to what waits, unless it waits already. False when as many wait as may: what waits is dropped for
    /// nothing that comes later.
    bool note(CanvasProposal proposed);
    /// A null pointer when none of that id waits.
    [[nodiscard]] const CanvasProposal* proposal(std::string_view id) const;

    bool operator==(const CanvasSidecar&) const = default;
};

template <>
inline constexpr auto wire<CanvasSidecar> = record(
    required("id", &CanvasSidecar::id), defaulted("title", &CanvasSidecar::title),
    defaulted("revision", &CanvasSidecar::revision), defaulted("grants", &CanvasSidecar::grants),
    defaulted("defaultRole", &CanvasSidecar::defaultRole), defaulted("activity", &CanvasSidecar::activity),
    defaulted("proposals", &CanvasSidecar::proposals), defaulted("createdAtMS", &CanvasSidecar::createdAtMS),
    defaulted("updatedAtMS", &CanvasSidecar::updatedAtMS),
    absentWhenEmpty("agentProvenance", &CanvasSidecar::agentProvenance));

}  // namespace tarvo
