#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasExecutionGovernor.hpp"
#include "Canvas/CanvasOperationEnvelope.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/CanvasState.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// A canvas in memory: the scene and what lies beside it.
struct CanvasRecord {
    static constexpr std::string_view defaultBackgroundColor = "#ffffff";

    CanvasDocument document;
    CanvasSidecar sidecar;
    /// What was changed and said since the record was made or loaded: its files have no place for either. So
    /// an operation that was prepared against an earlier revision than those known here is a conflict.
    PersistentVector<CopyOnWrite<CanvasCommittedChange>> recentChanges{};
    CanvasComments comments{};

    struct New {
        std::string id;
        std::string title;
        /// Holds the role "owner" from the start.
        CanvasActor owner;
        Milliseconds createdAtMS;
        std::string viewBackgroundColorHex{defaultBackgroundColor};
        std::optional<AgentSurfaceProvenance> agentProvenance{};
        /// Beside the owner's.
        std::map<std::string, CanvasRole> grants{};
        CanvasRole defaultRole = CanvasRole::viewer;
    };
    /// An empty canvas at revision 0.
    [[nodiscard]] static CanvasRecord create(New canvas);

    /// The canvas as operations see it.
    [[nodiscard]] CanvasState state() const;
    /// Does the operation, or keeps it as a proposal where there is room for one (`CanvasSidecar::note`), and
    /// tells what became of it; a refused one changes nothing.
    CanvasApplyOutcome apply(const CanvasOperationEnvelope& envelope, const CanvasExecutionScope& scope,
                             CanvasExecutionGovernor* governor);

    struct Approval {
        std::string proposalID;
        CanvasActor by;
        Milliseconds atMS;
    };
    /// Does what was proposed; the proposal waits on when it cannot be done. Nothing when none of that id
    /// waits.
    std::optional<CanvasApplyOutcome> approve(const Approval& approval, const CanvasExecutionScope& scope,
                                              CanvasExecutionGovernor* governor);

    /// Replaces the whole document; the revision grows by one, and one activity entry tells of it.
    void importScene(CanvasDocument scene, const CanvasActor& by, Milliseconds atMS);
    /// The same with a document of an earlier revision.
    void restoreCheckpoint(CanvasDocument checkpoint, std::int64_t fromRevision, const CanvasActor& by,
                           Milliseconds atMS);
    /// Drops a waiting proposal; false when there is none of that id.
    bool rejectProposal(std::string_view id);
    /// Takes over what an outcome changed: an applied one the state with its entry, a proposed one the
    /// proposal. False when there is nothing to take over, or no room for one more proposal.
    bool absorb(CanvasApplyOutcome outcome, Milliseconds at);

    bool operator==(const CanvasRecord&) const = default;

  private:
    void replaceDocument(CanvasDocument with, CanvasActivityEntry::Change change);
};

}  // namespace tarvo
