#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasProposal.hpp"
#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/CanvasState.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"
#include "TarvoHost/CanvasCondition.hpp"
#include "TarvoHost/CanvasSidecarFaults.hpp"
#include "TarvoHost/CanvasTroubles.hpp"

namespace tarvo {

struct CanvasListing {
    std::string id;
    std::string title;
    UUID workspaceID;
    /// The agent that created it; empty for a person's.
    std::string createdBy;
    std::int64_t revision = 0;
    /// What keeps it from being changed, for the person; empty when nothing does.
    std::string trouble{};
    /// The same for a list; not part of the JSON form.
    CanvasCondition condition = CanvasCondition::clean;
};

template <>
inline constexpr auto wire<CanvasListing> = record(required("id", &CanvasListing::id),
                                                   required("title", &CanvasListing::title),
                                                   required("workspaceID", &CanvasListing::workspaceID),
                                                   absentWhenEmpty("createdBy", &CanvasListing::createdBy),
                                                   required("revision", &CanvasListing::revision),
                                                   absentWhenEmpty("trouble", &CanvasListing::trouble));

/// A canvas as it is at one moment; the scene in it is shared, not copied.
struct CanvasSight {
    std::string title;
    CanvasState state;
    std::vector<CanvasProposal> proposals;
    /// What keeps it from being changed, without a path; empty when nothing does.
    std::string trouble{};
    /// What cannot be told of it, in sentences; empty when all can.
    std::string sidecarTrouble{};
};

struct CanvasMaking {
    /// A blank one becomes that of an untitled canvas.
    std::string title;
    std::optional<AgentSurfaceProvenance> provenance;
    /// Beside the person, who owns it.
    std::map<std::string, CanvasRole> grants;
    CanvasRole defaultRole = CanvasRole::viewer;
};

/// What became of a change.
struct CanvasChange {
    CanvasApplyOutcome outcome;
    /// What could not be kept beside an applied change; empty when all was.
    std::string trouble{};
};

/// The canvases of one workspace, whatever stores them. What is answered as done is on disk. Any thread may
/// call. Failures are told in words for a model or a person, without paths: those are in the listings, and in
/// `troubles`.
class CanvasCollection {
  public:
    /// The idempotency keys of approvals begin so, in the scope of whoever proposed: no request may bring
    /// one.
    static constexpr std::string_view approvalKeyPrefix = "proposal:";

    virtual ~CanvasCollection() = default;

    template <class T>
    using Answer = Result<T, std::string>;

    [[nodiscard]] virtual CanvasStorageEngine engine() const = 0;
    [[nodiscard]] virtual std::vector<CanvasListing> list() = 0;
    /// By id; cheap, as are the next two.
    [[nodiscard]] virtual std::map<std::string, std::string> titles() = 0;
    /// Nothing when there is no such canvas.
    [[nodiscard]] virtual std::optional<std::string> title(const std::string& id) = 0;
    /// Of a canvas that an agent created.
    [[nodiscard]] virtual std::optional<AgentSurfaceProvenance> provenance(const std::string& id) = 0;
    virtual Answer<CanvasSight> read(const std::string& id) = 0;
    /// The same with the background and the images, for which a file may have to be read.
    virtual Answer<CanvasSight> readPicture(const std::string& id) { return read(id); }
    /// Gives its id.
    virtual Answer<std::string> create(CanvasMaking canvas) = 0;
    /// A failure changed nothing.
    virtual Answer<CanvasChange> submit(const std::string& id, CanvasSubmission submission) = 0;
    /// Lands a proposal and takes it off the list; a failure changed nothing.
    virtual Answer<CanvasChange> approve(const std::string& id, const std::string& proposalID,
                                         const CanvasActor& by, CanvasGovernorDesk* governor) = 0;
    virtual Answer<void> reject(const std::string& id, const std::string& proposalID) = 0;
    /// A canvas that cannot be read is not removed.
    virtual Answer<void> remove(const std::string& id) = 0;
    /// What a person should see to, one line each.
    [[nodiscard]] virtual HostNotices notices() const {
        auto notices = troubles_.list();
        for (auto& line : sidecarFaults_.notices()) notices.push_back(std::move(line));
        return notices;
    }

  protected:
    /// About a canvas that is there all the same.
    [[nodiscard]] static std::string unreadable(const std::string& title) {
        const auto name = quotedCanvasID(title);
        return "The canvas " + name +
               " exists, but its files cannot be read, so nothing was done. Do not make another in its "
               "place. "
               "Tell the user: tarvo status says what is wrong with which file, and with the host stopped "
               "tarvo canvas verify " +
               name + " looks closer.";
    }
    [[nodiscard]] static std::string noCanvas(const std::string& id) {
        return "There is no canvas \"" + id + "\" in this workspace.";
    }
    [[nodiscard]] static std::string noProposal(const std::string& id) {
        return "No proposal \"" + id +
               "\" waits on this canvas; it was approved, rejected or dropped since. Call "
               "canvas_list_proposals to see those that do.";
    }
    /// Why one more proposal is not taken.
    [[nodiscard]] static std::string tooManyProposals(const std::string& title) {
        return "Nothing was drawn, and the proposal was not added: " +
               std::to_string(CanvasSidecar::proposalLimit) +
               " changes wait for approval on this canvas, and no more may. Ask the user to approve or "
               "reject "
               "some (tarvo canvas proposals " +
               quotedCanvasID(title) +
               " lists them), or take back one of your own with canvas_reject_proposal; "
               "canvas_list_proposals shows them. Then send this change again.";
    }

    /// What a list tells of a canvas that nothing else is told of.
    void tellSidecar(CanvasListing& listing) const {
        if (listing.condition == CanvasCondition::clean && !sidecarFaults_.words(listing.id).empty())
            listing.condition = CanvasCondition::sidecarUnreadable;
    }

    CanvasSidecarFaults sidecarFaults_;
    CanvasTroubles troubles_;
};

}  // namespace tarvo
