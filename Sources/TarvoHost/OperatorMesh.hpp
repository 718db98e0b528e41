#pragma once

#include <string>
#include <string_view>

#include "Platform/Result.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/OperatorMessages.hpp"

namespace tarvo {

/// What a person sees of the mesh and does to it. Refusals are words for them, and nothing has changed then.
class OperatorMesh {
  public:
    /// Both must outlive it.
    OperatorMesh(MeshDesk& mesh, const AgentDirectory& directory) : mesh_(mesh), directory_(directory) {}

    /// A JSON text.
    using Answer = Result<std::string, std::string>;

    /// By the request's operation:
    ///
    /// - "mesh.peers", "mesh.threads", "mesh.channels";
    /// - "mesh.mail": what waits, for all or for `agent`; with `flag` the person's own, which is taken;
    /// - "mesh.tasks", "mesh.task" with its `id`, "mesh.cancel" with its `id`;
    /// - "mesh.judge": the `id` of a task and, as `text`, the JSON of its evidence;
    /// - "mesh.send": `text` to `agent`;
    /// - "mesh.stop", "mesh.resume";
    /// - "mesh.mute", "mesh.unmute": for `agent`, what `sender` writes;
    /// - "mesh.zone": the zone of `agent` becomes `text`, or none.
    Answer run(const OperatorRequest& request);

    /// Whether the operation hands out what agents write to each other and changes nothing.
    [[nodiscard]] static bool showsCorrespondence(std::string_view operation);

  private:
    struct Peer {
        UUID id;
        MeshHandle handle;
        std::string name;
    };
    [[nodiscard]] Result<Peer, std::string> peer(const std::string& named) const;
    [[nodiscard]] MeshTaskListing listed(const A2ATaskRecord& record) const;

    Answer mail(const OperatorRequest& request);
    Answer task(const OperatorRequest& request);
    Answer judge(const OperatorRequest& request);
    Answer send(const OperatorRequest& request);
    Answer setStopped(bool stops);
    Answer setMuted(const OperatorRequest& request, bool mutes);
    Answer setZone(const OperatorRequest& request);
    [[nodiscard]] std::vector<MeshChannelListing> channels() const;

    MeshDesk& mesh_;
    const AgentDirectory& directory_;
};

}  // namespace tarvo
