#pragma once

#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Mesh/MeshActorType.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/MeshInstant.hpp"
#include "Mesh/MeshVisibility.hpp"

namespace tarvo {

enum class MeshMessageKind { utterance, activity, trigger, agentReply, system };
template <>
inline constexpr auto wire<MeshMessageKind> =
    words<MeshMessageKind>({{MeshMessageKind::utterance, "utterance"},
                            {MeshMessageKind::activity, "activity"},
                            {MeshMessageKind::trigger, "trigger"},
                            {MeshMessageKind::agentReply, "agent_reply"},
                            {MeshMessageKind::system, "system"}});

/// In which room a message was said, by whom and to whom.
struct RoomExtensionV1 {
    std::string roomId{};
    std::string workspaceId{};
    MeshVisibility visibility = MeshVisibility::room;
    MeshHandle senderHandle{};
    MeshActorType senderActorType = MeshActorType::cliWorker;
    std::optional<std::string> senderRef{};
    MeshInstant postedAt{};
    MeshMessageKind messageKind = MeshMessageKind::utterance;
    std::vector<MeshHandle> to{};

    /// On the wire the sender is one object, and so is each handle.
    [[nodiscard]] JSONValue encoded() const;
    /// The valid handle of a payload's sender, or nothing.
    [[nodiscard]] static std::optional<MeshHandle> decodeSender(const JSONValue& payload);
    bool operator==(const RoomExtensionV1&) const = default;
};

}  // namespace tarvo
