#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasFootprint.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "Canvas/State/ProjectedComment.hpp"

namespace tarvo {

/// A change that has landed, as far as later ones must know it.
struct CanvasCommittedChange {
    std::int64_t revision = 0;
    std::string actorID;
    CanvasFootprint footprint;

    bool operator==(const CanvasCommittedChange&) const = default;
};

/// What an operation works on.
struct CanvasState {
    static constexpr std::size_t recentChangeLimit = 200;

    CanvasDocument document;
    std::int64_t revision = 0;
    /// By actor id.
    std::map<std::string, CanvasRole> grants;
    /// The role of everyone without a grant.
    CanvasRole defaultRole = CanvasRole::viewer;
    /// Oldest first.
    std::vector<CanvasCommittedChange> recentChanges;
    std::vector<ProjectedComment> comments;

    /// Notes the change; only the newest `recentChangeLimit` are kept.
    void remember(CanvasCommittedChange change);

    bool operator==(const CanvasState&) const = default;
};

}  // namespace tarvo
