#pragma once

#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

enum class CanvasActorKind { human, agent, system };

/// Who acts on a canvas.
struct CanvasActor {
    std::string id;
    CanvasActorKind kind = CanvasActorKind::human;
    std::string displayName;

    bool operator==(const CanvasActor&) const = default;
};

template <>
inline constexpr auto wire<CanvasActorKind> = words<CanvasActorKind>({{CanvasActorKind::human, "human"},
                                                                      {CanvasActorKind::agent, "agent"},
                                                                      {CanvasActorKind::system, "system"}});
template <>
inline constexpr auto wire<CanvasActor> = record(required("id", &CanvasActor::id),
                                                 required("kind", &CanvasActor::kind),
                                                 required("displayName", &CanvasActor::displayName));

}  // namespace tarvo
