#include "Canvas/CanvasEngine.hpp"

#include <map>
#include <string>
#include <utility>

#include "Canvas/CanvasMergePolicy.hpp"
#include "Canvas/CanvasMutation.hpp"
#include "Canvas/CanvasOperationChecks.hpp"
#include "Canvas/CanvasReason.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Op = CanvasOperation;
using Rejection = CanvasOperationRejection;

CanvasDecision rejected(Rejection reason) {
    return {CanvasApplyOutcome::Rejected{std::move(reason)}};
}

CanvasDecision settled(Result<CanvasCommit, CanvasDecision> commit) {
    return commit ? CanvasDecision{*std::move(commit)} : std::move(commit).error();
}

/// The lowest role that may do it.
CanvasRole roleNeeded(const Op& operation, CanvasRole otherwise) {
    return std::holds_alternative<Op::AssignRole>(operation.value) ? CanvasRole::owner : otherwise;
}

Result<void, Rejection> checkRole(const CanvasActor& actor, CanvasRole role, CanvasRole needed) {
    if (role < needed) return failure(Rejection{Rejection::Unauthorized{actor.id, role}});
    return {};
}

/// Whether an operation that was prepared against an older revision can land on this one.
Result<void, CanvasMergeConflict> mergeable(const Op& operation, std::int64_t base, const CanvasState& onto) {
    const auto intervening = onto.interveningFootprint(base);
    if (!intervening) return failure(intervening.error());
    auto decision = CanvasMergePolicy::decide(operation, *intervening, onto.document);
    if (auto* conflict = std::get_if<CanvasMergeConflict>(&decision.value))
        return failure(std::move(*conflict));
    return {};
}

CanvasActivityEntry entryOf(const CanvasOperationEnvelope& envelope, std::int64_t revision,
                            std::optional<std::string> approvedBy) {
    const auto& actor = envelope.actor;
    return CanvasActivityEntry::of({.revision = revision,
                                    .actor = {actor.id, actor.kind, std::string(trimmed(actor.displayName))},
                                    .operationKind = std::string(envelope.operation.kind()),
                                    .targetIDs = envelope.operation.targetIDs(),
                                    .reason = std::string(trimmed(envelope.reason)),
                                    .timestampMS = envelope.timestampMS,
                                    .approvedBy = std::move(approvedBy)});
}

CanvasApplyOutcome made(CanvasDecision decision, const CanvasOperationEnvelope& envelope,
                        const CanvasState& to) {
    using Outcome = CanvasApplyOutcome;
    return std::visit(overloaded{[&](CanvasCommit& commit) -> Outcome {
                                     auto state = CanvasEngine::applying(commit, envelope, to);
                                     return {Outcome::Applied{std::move(state), std::move(commit.entry)}};
                                 },
                                 [](auto& other) -> Outcome { return {std::move(other)}; }},
                      decision.value);
}

/// Turns a commit into the events that tell it.
class Telling {
  public:
    explicit Telling(const CanvasCommit& commit) : elements_(commit.elements) {}

    using Steps = std::vector<CanvasCommitStep>;
    using Payload = CanvasEventPayload;

    Steps operator()(const Op::CreateElements&) const { return {created(0, elements_.size())}; }
    Steps operator()(const Op::UpdateElements&) const { return {mutated(0)}; }
    Steps operator()(const Op::MoveElements&) const { return {mutated(0)}; }
    Steps operator()(const Op::ConnectElements&) const {
        const auto& arrow = elements_.front();
        if (arrow.before && !(*arrow.before)->isDeleted) return {mutated(0)};
        return {created(0, 1), mutated(1)};
    }
    Steps operator()(const Op::LockElements&) const { return {mutated(0)}; }
    Steps operator()(const Op::DeleteElements& deletion) const {
        return {{{Payload::ElementsDeleted{deletion.ids}}, images(0, elements_.size())}};
    }
    Steps operator()(const Op::RestoreElements& restore) const {
        return {{{Payload::ElementsRestored{restore.ids}}, images(0, elements_.size())}};
    }
    /// One event for each list of groups that comes out, in the order in which they do.
    Steps operator()(const Op::GroupElements&) const {
        Steps steps;
        std::map<std::vector<std::string>, std::size_t> stepOf;
        for (std::size_t i = 0; i < elements_.size(); ++i) {
            const auto& after = *elements_[i].after;
            const auto [step, isNew] = stepOf.try_emplace(after.groupIDs, steps.size());
            if (isNew) steps.push_back({{Payload::GroupChanged{{}, after.groupIDs}}, {}});
            auto& told = steps[step->second];
            std::get<Payload::GroupChanged>(told.payload.value).elementIDs.push_back(after.id);
            told.beforeImages.push_back(image(i));
        }
        return steps;
    }
    Steps operator()(const Op::FrameElements& frame) const {
        return {{{Payload::FrameChanged{frame.ids, frame.frameID}}, images(0, elements_.size())}};
    }
    Steps operator()(const Op::AssignRole& assign) const {
        return {{{Payload::RoleAssigned{assign.actorID, assign.role}}, {}}};
    }
    Steps operator()(const Op::AddComment& add) const {
        return {{{Payload::CommentAdded{add.commentID, add.elementID, add.body}}, {}}};
    }

  private:
    using Elements = std::vector<CopyOnWrite<CanvasElement>>;

    [[nodiscard]] CanvasElementBeforeImage image(std::size_t of) const {
        const auto& change = elements_[of];
        return change.before ? CanvasElementBeforeImage::capturing(*change.before, change.position)
                             : CanvasElementBeforeImage::ofAbsent(change.after->id);
    }
    [[nodiscard]] std::vector<CanvasElementBeforeImage> images(std::size_t from, std::size_t to) const {
        std::vector<CanvasElementBeforeImage> all;
        all.reserve(to - from);
        for (auto i = from; i < to; ++i) all.push_back(image(i));
        return all;
    }
    [[nodiscard]] Elements afterwards(std::size_t from, std::size_t to) const {
        Elements all;
        all.reserve(to - from);
        for (auto i = from; i < to; ++i) all.push_back(elements_[i].after);
        return all;
    }
    [[nodiscard]] CanvasCommitStep created(std::size_t from, std::size_t to) const {
        return {{Payload::ElementsCreated{afterwards(from, to)}}, images(from, to)};
    }
    [[nodiscard]] CanvasCommitStep mutated(std::size_t from) const {
        const auto to = elements_.size();
        return {{Payload::ElementsMutated{afterwards(from, to)}}, images(from, to)};
    }

    const std::vector<CanvasElementChange>& elements_;
};

}  // namespace

Result<void, CanvasOperationRejection> CanvasEngine::checkWorkspace(const CanvasOperationEnvelope& envelope,
                                                                    const CanvasExecutionScope& scope) {
    if (envelope.workspaceID == scope.workspaceID) return {};
    return failure(Rejection{Rejection::WorkspaceMismatch{scope.workspaceID, envelope.workspaceID}});
}

CanvasDecision CanvasEngine::decide(const CanvasOperationEnvelope& envelope, const CanvasState& state,
                                    const CanvasExecutionScope& scope, CanvasExecutionGovernor* governor) {
    if (auto checked = checkWorkspace(envelope, scope); !checked) return rejected(std::move(checked).error());
    const auto role = state.role(envelope.actor.id);
    const auto needed = roleNeeded(envelope.operation, CanvasRole::commenter);
    if (auto checked = checkRole(envelope.actor, role, needed); !checked)
        return rejected(std::move(checked).error());
    auto shape = measureAndValidate(envelope, state.document);
    if (!shape) return rejected(std::move(shape).error());
    if (governor != nullptr) {
        if (auto refusal = governor->admit(envelope, *shape, scope)) return rejected(*std::move(refusal));
    }
    auto decision = role == CanvasRole::commenter
                        ? CanvasDecision{CanvasApplyOutcome::Proposed{CanvasProposal::of(envelope)}}
                        : settled(commit(envelope, state));
    if (governor != nullptr) governor->record(decision.kind(), envelope, scope);
    return decision;
}

CanvasDecision CanvasEngine::decideApproval(const CanvasProposal& proposal, const CanvasActor& by,
                                            const CanvasState& state, const CanvasExecutionScope& scope,
                                            CanvasExecutionGovernor* governor) {
    const auto& proposed = proposal.envelope;
    if (auto checked = checkWorkspace(proposed, scope); !checked) return rejected(std::move(checked).error());
    const auto needed = roleNeeded(proposed.operation, CanvasRole::editor);
    if (auto checked = checkRole(by, state.role(by.id), needed); !checked)
        return rejected(std::move(checked).error());
    auto approver = CanvasReason::validateActorName(by.displayName);
    if (!approver) return rejected(std::move(approver).error());
    auto shape = measureAndValidate(proposed, state.document);
    if (!shape) return rejected(std::move(shape).error());
    auto approval = proposed;
    approval.actor = by;
    if (governor != nullptr) {
        if (auto refusal = governor->admit(approval, *shape, scope)) return rejected(*std::move(refusal));
    }
    auto landing = proposed;
    if (!landing.baseRevision) landing.baseRevision = landing.expectedRevision;
    auto decision = settled(commit(landing, state, *std::move(approver)));
    if (governor != nullptr) governor->record(decision.kind(), approval, scope);
    return decision;
}

CanvasState CanvasEngine::applying(const CanvasCommit& commit, const CanvasOperationEnvelope& envelope,
                                   CanvasState to) {
    auto& elements = to.document.elements;
    for (const auto& change : commit.elements) {
        if (change.position < elements.size()) {
            elements.replace(change.position, change.after);
        } else {
            elements.push_back(change.after);
        }
    }
    if (const auto* assign = std::get_if<Op::AssignRole>(&envelope.operation.value)) {
        to.grants.edit()[assign->actorID] = assign->role;
    } else if (const auto* add = std::get_if<Op::AddComment>(&envelope.operation.value)) {
        to.comments.push_back(ProjectedComment{add->commentID, add->elementID, add->body, envelope.actor.id,
                                               envelope.timestampMS});
    }
    to.revision = commit.revision;
    to.remember({commit.revision, envelope.actor.id, commit.footprint});
    return to;
}

std::vector<CanvasCommitStep> CanvasEngine::commitSteps(const CanvasOperation& operation,
                                                        const CanvasCommit& commit) {
    return std::visit(Telling(commit), operation.value);
}

CanvasApplyOutcome CanvasEngine::apply(const CanvasOperationEnvelope& envelope, const CanvasState& to,
                                       const CanvasExecutionScope& scope, CanvasExecutionGovernor* governor) {
    return made(decide(envelope, to, scope, governor), envelope, to);
}

CanvasApplyOutcome CanvasEngine::approve(const CanvasProposal& proposal, const CanvasActor& by,
                                         const CanvasState& in, const CanvasExecutionScope& scope,
                                         CanvasExecutionGovernor* governor) {
    return made(decideApproval(proposal, by, in, scope, governor), proposal.envelope, in);
}

Result<CanvasOperationShape, CanvasOperationRejection> CanvasEngine::measureAndValidate(
    const CanvasOperationEnvelope& envelope, const CanvasDocument& document) {
    if (auto reason = CanvasReason::validate(envelope.reason); !reason)
        return failure(std::move(reason).error());
    if (auto name = CanvasReason::validateActorName(envelope.actor.displayName); !name)
        return failure(std::move(name).error());
    if (envelope.operation.targetCount() == 0) return failure(Rejection{Rejection::EmptyOperation{}});
    if (auto structure = CanvasOperationChecks::validateStructure(envelope.operation); !structure)
        return failure(std::move(structure).error());
    return CanvasOperationChecks::measure(envelope.operation, document);
}

Result<CanvasCommit, CanvasDecision> CanvasEngine::commit(const CanvasOperationEnvelope& envelope,
                                                          const CanvasState& to,
                                                          std::optional<std::string> approvedBy) {
    using Conflict = CanvasApplyOutcome::Conflict;
    const auto& operation = envelope.operation;
    if (envelope.baseRevision && *envelope.baseRevision < to.revision) {
        if (auto merge = mergeable(operation, *envelope.baseRevision, to); !merge) {
            return failure(
                CanvasDecision{Conflict{to.revision, envelope.expectedRevision, std::move(merge).error()}});
        }
    } else if (envelope.expectedRevision != to.revision) {
        return failure(CanvasDecision{Conflict{to.revision, envelope.expectedRevision}});
    }
    auto positions = CanvasOperationChecks::validateTargets(operation, to);
    if (!positions) return failure(rejected(std::move(positions).error()));

    CanvasCommit commit;
    commit.revision = to.revision + 1;
    auto changes =
        CanvasMutation::mutate(operation, to.document, *positions, {commit.revision, envelope.timestampMS});
    if (!changes) return failure(rejected(std::move(changes).error()));
    commit.elements = *std::move(changes);
    commit.footprint = CanvasFootprint::of(operation);
    // An arrow that is bound anew lets go of elements that the operation does not name.
    for (auto unnamed = positions->size(); unnamed < commit.elements.size(); ++unnamed)
        commit.footprint.touch(commit.elements[unnamed].after->id, {CanvasElementProperty::bindings});
    commit.entry = entryOf(envelope, commit.revision, std::move(approvedBy));
    return commit;
}

CanvasElement CanvasEngine::touch(CanvasElement element, std::int64_t revision, Milliseconds timestampMS) {
    CanvasMutation::Stamp{revision, timestampMS}.mark(element);
    return element;
}

}  // namespace tarvo
