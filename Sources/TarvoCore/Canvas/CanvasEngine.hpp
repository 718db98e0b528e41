#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasCommit.hpp"
#include "Canvas/CanvasElement.hpp"
#include "Canvas/CanvasExecutionGovernor.hpp"
#include "Canvas/CanvasOperationEnvelope.hpp"
#include "Canvas/CanvasOperationRejection.hpp"
#include "Canvas/CanvasOperationShape.hpp"
#include "Canvas/CanvasProposal.hpp"
#include "Canvas/CanvasState.hpp"
#include "Canvas/Events/CanvasElementBeforeImage.hpp"
#include "Canvas/Events/CanvasEventPayload.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// What an operation comes to, before anything is changed.
struct CanvasDecision {
    using Case = std::variant<CanvasCommit, CanvasApplyOutcome::Proposed, CanvasApplyOutcome::Conflict,
                              CanvasApplyOutcome::Rejected>;
    Case value;

    [[nodiscard]] CanvasOutcomeKind kind() const { return static_cast<CanvasOutcomeKind>(value.index()); }
    bool operator==(const CanvasDecision&) const = default;
};

/// One event's worth of a change.
struct CanvasCommitStep {
    CanvasEventPayload payload;
    std::vector<CanvasElementBeforeImage> beforeImages;

    bool operator==(const CanvasCommitStep&) const = default;
};

/// The rules by which operations change a canvas, whatever stores it.
namespace CanvasEngine {

/// Takes an operation through all checks in their one order: workspace, role, reason, actor name, targets,
/// structure, size, the governor, revision and merge. Of a commenter's it makes a proposal. The governor, if
/// any, takes note of what came out.
[[nodiscard]] CanvasDecision decide(const CanvasOperationEnvelope& envelope, const CanvasState& state,
                                    const CanvasExecutionScope& scope, CanvasExecutionGovernor* governor);
/// The same of a proposal that someone with the right to edit approves: on the canvas as it is now, if what
/// happened since it was made lets it merge. The governor watches the one who approves, not the one who
/// proposed. The envelope's time is that of the change: whoever holds the proposal sets it to now.
[[nodiscard]] CanvasDecision decideApproval(const CanvasProposal& proposal, const CanvasActor& by,
                                            const CanvasState& state, const CanvasExecutionScope& scope,
                                            CanvasExecutionGovernor* governor);

/// The state with the commit in it.
[[nodiscard]] CanvasState applying(const CanvasCommit& commit, const CanvasOperationEnvelope& envelope,
                                   CanvasState to);
/// The events that tell the commit, in their order; one or more.
[[nodiscard]] std::vector<CanvasCommitStep> commitSteps(const CanvasOperation& operation,
                                                        const CanvasCommit& commit);

/// `decide`, and the change made.
[[nodiscard]] CanvasApplyOutcome apply(const CanvasOperationEnvelope& envelope, const CanvasState& to,
                                       const CanvasExecutionScope& scope, CanvasExecutionGovernor* governor);
/// `decideApproval`, and the change made.
[[nodiscard]] CanvasApplyOutcome approve(const CanvasProposal& proposal, const CanvasActor& by,
                                         const CanvasState& in, const CanvasExecutionScope& scope,
                                         CanvasExecutionGovernor* governor);

/// Whether the envelope comes from the canvas's workspace, or both from none.
[[nodiscard]] Result<void, CanvasOperationRejection> checkWorkspace(const CanvasOperationEnvelope& envelope,
                                                                    const CanvasExecutionScope& scope);

/// The checks that need no document but its attachments, and the size.
[[nodiscard]] Result<CanvasOperationShape, CanvasOperationRejection> measureAndValidate(
    const CanvasOperationEnvelope& envelope, const CanvasDocument& document);

/// Revision, merge policy and targets, and then the change worked out. A base below the canvas's revision
/// asks for a merge, and what is expected does not count; otherwise the revision must be the expected one.
[[nodiscard]] Result<CanvasCommit, CanvasDecision> commit(const CanvasOperationEnvelope& envelope,
                                                          const CanvasState& to,
                                                          std::optional<std::string> approvedBy = {});

/// The element with the stamp of a change: its version one higher, a nonce that follows from the revision,
/// and the time.
[[nodiscard]] CanvasElement touch(CanvasElement element, std::int64_t revision, Milliseconds timestampMS);

}  // namespace CanvasEngine
}  // namespace tarvo
