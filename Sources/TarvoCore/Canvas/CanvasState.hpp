#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasFootprint.hpp"
#include "Canvas/CanvasMergeConflict.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "Canvas/State/ProjectedComment.hpp"
#include "Platform/CopyOnWrite.hpp"
#include "Platform/PersistentVector.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A change that has landed, as far as later ones must know it.
struct CanvasCommittedChange {
    std::int64_t revision = 0;
    std::string actorID;
    CanvasFootprint footprint;

    bool operator==(const CanvasCommittedChange&) const = default;
};

/// Roles by actor id.
using CanvasGrants = CopyOnWrite<std::map<std::string, CanvasRole>>;

/// What an operation works on. Copies cost little, whatever the size of the scene: they share it.
struct CanvasState {
    static constexpr std::size_t recentChangeLimit = 200;

    CanvasDocument document;
    std::int64_t revision = 0;
    CanvasGrants grants;
    /// The role of everyone without a grant.
    CanvasRole defaultRole = CanvasRole::viewer;
    /// Oldest first.
    PersistentVector<CopyOnWrite<CanvasCommittedChange>> recentChanges;
    CanvasComments comments;

    /// The actor's grant, else the default role.
    [[nodiscard]] CanvasRole role(const std::string& actorID) const;

    /// What changed since the base; a conflict when that is not known any more.
    [[nodiscard]] Result<CanvasFootprint, CanvasMergeConflict> interveningFootprint(
        std::int64_t afterBase) const;
    /// Notes the change; only the newest `recentChangeLimit` are kept.
    void remember(CanvasCommittedChange change);

    bool operator==(const CanvasState&) const = default;
};

}  // namespace tarvo
