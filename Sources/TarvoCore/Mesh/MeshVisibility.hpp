#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// Whom a message is for: everyone in the room, those addressed, or those of one zone.
enum class MeshVisibility { room, directed, zone };

template <>
inline constexpr auto wire<MeshVisibility> = words<MeshVisibility>({{MeshVisibility::room, "room"},
                                                                    {MeshVisibility::directed, "directed"},
                                                                    {MeshVisibility::zone, "zone"}});

}  // namespace tarvo
