#include "Canvas/CanvasRecord.hpp"

#include <algorithm>
#include <utility>

#include "Canvas/CanvasEngine.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

CanvasRecord CanvasRecord::create(New canvas) {
    CanvasRecord record;
    record.document.appState = JSONObject{{"viewBackgroundColor", std::move(canvas.viewBackgroundColorHex)}};
    auto& sidecar = record.sidecar;
    sidecar.id = std::move(canvas.id);
    sidecar.title = std::move(canvas.title);
    sidecar.grants = std::move(canvas.grants);
    sidecar.grants[canvas.owner.id] = CanvasRole::owner;
    sidecar.defaultRole = canvas.defaultRole;
    sidecar.createdAtMS = canvas.createdAtMS;
    sidecar.updatedAtMS = canvas.createdAtMS;
    sidecar.agentProvenance = std::move(canvas.agentProvenance);
    return record;
}

CanvasState CanvasRecord::state() const {
    return {.document = document,
            .revision = sidecar.revision,
            .grants = sidecar.grants,
            .defaultRole = sidecar.defaultRole,
            .recentChanges = recentChanges,
            .comments = comments};
}

CanvasApplyOutcome CanvasRecord::apply(const CanvasOperationEnvelope& envelope,
                                       const CanvasExecutionScope& scope, CanvasExecutionGovernor* governor) {
    auto outcome = CanvasEngine::apply(envelope, state(), scope, governor);
    absorb(outcome, envelope.timestampMS);
    return outcome;
}

std::optional<CanvasApplyOutcome> CanvasRecord::approve(const Approval& approval,
                                                        const CanvasExecutionScope& scope,
                                                        CanvasExecutionGovernor* governor) {
    const auto& waiting = sidecar.proposals;
    const auto found = std::find_if(waiting.begin(), waiting.end(), [&](const CanvasProposal& proposal) {
        return proposal.id == approval.proposalID;
    });
    if (found == waiting.end()) return std::nullopt;
    auto proposal = *found;
    proposal.envelope.timestampMS = approval.atMS;
    auto outcome = CanvasEngine::approve(proposal, approval.by, state(), scope, governor);
    if (absorb(outcome, approval.atMS)) rejectProposal(approval.proposalID);
    return outcome;
}

void CanvasRecord::importScene(CanvasDocument scene, const CanvasActor& by, Milliseconds atMS) {
    replaceDocument(std::move(scene), {.actor = by,
                                       .operationKind = "importScene",
                                       .targetIDs = {},
                                       .reason = "Imported a scene.",
                                       .timestampMS = atMS,
                                       .approvedBy = {}});
}

void CanvasRecord::restoreCheckpoint(CanvasDocument checkpoint, std::int64_t fromRevision,
                                     const CanvasActor& by, Milliseconds atMS) {
    replaceDocument(std::move(checkpoint),
                    {.actor = by,
                     .operationKind = "restoreCheckpoint",
                     .targetIDs = {},
                     .reason = "Restored the checkpoint of revision " + std::to_string(fromRevision) + ".",
                     .timestampMS = atMS,
                     .approvedBy = {}});
}

void CanvasRecord::replaceDocument(CanvasDocument with, CanvasActivityEntry::Change change) {
    document = std::move(with);
    for (const auto* live : document.liveElements()) change.targetIDs.push_back(live->id);
    change.revision = ++sidecar.revision;
    sidecar.updatedAtMS = change.timestampMS;
    sidecar.note(CanvasActivityEntry::of(std::move(change)));
}

bool CanvasRecord::rejectProposal(std::string_view id) {
    return std::erase_if(sidecar.proposals,
                         [&](const CanvasProposal& proposal) { return proposal.id == id; }) > 0;
}

bool CanvasRecord::absorb(CanvasApplyOutcome outcome, Milliseconds at) {
    return std::visit(overloaded{[&](CanvasApplyOutcome::Applied& applied) {
                                     document = std::move(applied.state.document);
                                     recentChanges = std::move(applied.state.recentChanges);
                                     comments = std::move(applied.state.comments);
                                     sidecar.revision = applied.state.revision;
                                     sidecar.grants = *applied.state.grants;
                                     sidecar.note(std::move(applied.entry));
                                     sidecar.updatedAtMS = at;
                                     return true;
                                 },
                                 [&](CanvasApplyOutcome::Proposed& proposed) {
                                     return sidecar.note(std::move(proposed.proposal));
                                 },
                                 [](const CanvasApplyOutcome::Conflict&) { return false; },
                                 [](const CanvasApplyOutcome::Rejected&) { return false; }},
                      outcome.value);
}

}  // namespace tarvo
