#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What kind of party speaks on the mesh.
enum class MeshActorType { human, platformAgent, cliWorker, provider, externalAgent };

template <>
inline constexpr auto wire<MeshActorType> =
    words<MeshActorType>({{MeshActorType::human, "human"},
                          {MeshActorType::platformAgent, "platform_agent"},
                          {MeshActorType::cliWorker, "cli_worker"},
                          {MeshActorType::provider, "provider"},
                          {MeshActorType::externalAgent, "external_agent"}});

}  // namespace tarvo
