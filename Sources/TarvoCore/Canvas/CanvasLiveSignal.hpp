#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Canvas/CanvasProjectionChange.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Where an actor is on a canvas and what it looks at.
struct CanvasPresence {
    struct Cursor {
        double x = 0;
        double y = 0;
        bool operator==(const Cursor&) const = default;
    };

    CanvasActor actor;
    std::optional<Cursor> cursor;
    std::vector<std::string> selectedElementIDs;
    std::vector<std::string> hoveredElementIDs;
    std::optional<std::string> typingInElementID;
    std::optional<std::string> colorHint;
    Milliseconds updatedAtMS;

    bool operator==(const CanvasPresence&) const = default;
};

/// A gesture under way: what the elements will look like if it ends where it is.
struct CanvasDragPreview {
    enum class Kind { move, resize, rotate, create };
    enum class Phase { began, moving, ended, cancelled };

    std::string actorID;
    std::string gestureID;
    Kind kind = Kind::move;
    std::vector<std::string> elementIDs;
    double dx = 0;
    double dy = 0;
    Phase phase = Phase::began;

    bool operator==(const CanvasDragPreview&) const = default;
};

/// A claim on an element that goes by itself; only those who ask heed it.
struct CanvasTemporaryLock {
    std::string elementID;
    std::string actorID;
    Milliseconds acquiredAtMS;
    Milliseconds expiresAtMS;

    bool operator==(const CanvasTemporaryLock&) const = default;
};

/// What happens on a canvas and is stored nowhere.
struct CanvasEphemeralSignal {
    struct PresenceChanged {
        CanvasPresence presence;
        bool operator==(const PresenceChanged&) const = default;
    };
    struct PresenceEnded {
        std::string actorID;
        bool operator==(const PresenceEnded&) const = default;
    };
    struct DragPreviewChanged {
        CanvasDragPreview preview;
        bool operator==(const DragPreviewChanged&) const = default;
    };
    struct DragPreviewEnded {
        std::string actorID;
        std::string gestureID;
        bool operator==(const DragPreviewEnded&) const = default;
    };
    /// All locks there are now.
    struct LocksChanged {
        std::vector<CanvasTemporaryLock> locks;
        bool operator==(const LocksChanged&) const = default;
    };
    using Case =
        std::variant<PresenceChanged, PresenceEnded, DragPreviewChanged, DragPreviewEnded, LocksChanged>;

    Case value;
    bool operator==(const CanvasEphemeralSignal&) const = default;
};

struct CanvasRevisionChange {
    std::string canvasID;
    UUID workspaceID;
    std::int64_t revision = 0;

    bool operator==(const CanvasRevisionChange&) const = default;
};

/// That a canvas was changed for good. A later one stands for all before it.
struct CanvasDurableSignal {
    struct ProjectionChanged {
        CanvasProjectionChange change;
        bool operator==(const ProjectionChanged&) const = default;
    };
    struct RevisionChanged {
        CanvasRevisionChange change;
        bool operator==(const RevisionChanged&) const = default;
    };
    using Case = std::variant<ProjectionChanged, RevisionChanged>;

    Case value;
    bool operator==(const CanvasDurableSignal&) const = default;
};

template <>
inline constexpr auto wire<CanvasDragPreview::Kind> =
    words<CanvasDragPreview::Kind>({{CanvasDragPreview::Kind::move, "move"},
                                    {CanvasDragPreview::Kind::resize, "resize"},
                                    {CanvasDragPreview::Kind::rotate, "rotate"},
                                    {CanvasDragPreview::Kind::create, "create"}});
template <>
inline constexpr auto wire<CanvasDragPreview::Phase> =
    words<CanvasDragPreview::Phase>({{CanvasDragPreview::Phase::began, "began"},
                                     {CanvasDragPreview::Phase::moving, "moving"},
                                     {CanvasDragPreview::Phase::ended, "ended"},
                                     {CanvasDragPreview::Phase::cancelled, "cancelled"}});

}  // namespace tarvo
