#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Canvas/State/CanvasProjection.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A projection as it is kept beside a log, so that opening need not read all events.
struct CanvasSnapshot {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::string canvasID;
    UUID workspaceID;
    CanvasProjection projection;

    /// Whether it is one of that canvas, in a version that is understood.
    [[nodiscard]] bool describes(std::string_view ofCanvasID, const UUID& ofWorkspaceID) const;

    bool operator==(const CanvasSnapshot&) const = default;
};

template <>
inline constexpr auto wire<CanvasSnapshot> = record(required("version", &CanvasSnapshot::version),
                                                    required("canvasID", &CanvasSnapshot::canvasID),
                                                    required("workspaceID", &CanvasSnapshot::workspaceID),
                                                    required("projection", &CanvasSnapshot::projection));

}  // namespace tarvo
