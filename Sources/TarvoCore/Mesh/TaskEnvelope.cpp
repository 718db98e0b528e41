#include "Mesh/TaskEnvelope.hpp"

#include <algorithm>
#include <unordered_set>

#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using EnvelopeFault = TaskEnvelope::ValidationError;

/// The first text that is missing, in the order in which a caller is told.
std::optional<EnvelopeFault> missingText(const TaskEnvelope& envelope) {
    using enum EnvelopeFault::Kind;
    if (isBlank(envelope.objective)) return EnvelopeFault{missingObjective};
    if (isBlank(envelope.outputFormat)) return EnvelopeFault{missingOutputFormat};
    if (isBlank(envelope.toolAndSourceGuidance)) return EnvelopeFault{missingToolAndSourceGuidance};
    if (isBlank(envelope.boundaries)) return EnvelopeFault{missingBoundaries};
    if (std::all_of(envelope.filesAndInterfaces.begin(), envelope.filesAndInterfaces.end(), isBlank))
        return EnvelopeFault{missingFilesAndInterfaces};
    if (isBlank(envelope.acceptanceCheck.passFailCommand)) return EnvelopeFault{missingAcceptanceCommand};
    if (isBlank(envelope.acceptanceCheck.endToEndVerification))
        return EnvelopeFault{missingEndToEndVerification};
    if (isBlank(envelope.contextID)) return EnvelopeFault{missingContextID};
    return std::nullopt;
}

std::optional<EnvelopeFault> faultyDependency(const TaskEnvelope& envelope) {
    const auto ownID = envelope.id.text();
    std::unordered_set<std::string_view> seen;
    for (const auto& entry : envelope.dependsOn) {
        const auto dependency = trimmed(entry);
        if (dependency == ownID) return EnvelopeFault{EnvelopeFault::Kind::selfDependency};
        if (!seen.insert(dependency).second)
            return EnvelopeFault{EnvelopeFault::Kind::duplicateDependency, std::string(dependency)};
    }
    return std::nullopt;
}

std::optional<EnvelopeFault> faultyArtifact(const TaskEnvelope& envelope) {
    for (const auto& artifact : envelope.artifacts) {
        if (isBlank(artifact.name)) return EnvelopeFault{EnvelopeFault::Kind::invalidArtifact, "name"};
        if (isBlank(artifact.location))
            return EnvelopeFault{EnvelopeFault::Kind::invalidArtifact, "location"};
    }
    return std::nullopt;
}

/// Only `completed` asks for evidence, and then for evidence that passed.
bool isProved(A2ATaskState state, const std::optional<TaskEnvelope::Evidence>& inForce) {
    return state != A2ATaskState::completed || (inForce && inForce->acceptancePassed);
}

}  // namespace

std::vector<std::string> TaskCapabilityLedger::grant(const std::vector<std::string>& requested) const {
    std::vector<std::string> granted;
    for (const auto& tool : requested) {
        if (allowedTools.contains(tool)) granted.push_back(tool);
    }
    return granted;
}

std::string_view TaskEnvelope::ValidationError::code() const {
    switch (kind) {
        case Kind::missingObjective:
            return "objective_required";
        case Kind::missingOutputFormat:
            return "output_format_required";
        case Kind::missingToolAndSourceGuidance:
            return "tool_and_source_guidance_required";
        case Kind::missingBoundaries:
            return "boundaries_required";
        case Kind::missingFilesAndInterfaces:
            return "files_and_interfaces_required";
        case Kind::missingAcceptanceCommand:
            return "acceptance_check_command_required";
        case Kind::missingEndToEndVerification:
            return "end_to_end_verification_required";
        case Kind::missingContextID:
            return "context_id_required";
        case Kind::selfDependency:
            return "self_dependency";
        case Kind::duplicateDependency:
            return "duplicate_dependency";
        case Kind::invalidArtifact:
            return "invalid_artifact";
    }
    return {};
}

std::string TaskEnvelope::ValidationError::message() const {
    switch (kind) {
        case Kind::missingObjective:
            return "Task envelope requires an objective (key: \"objective\").";
        case Kind::missingOutputFormat:
            return "Task envelope requires an output format (key: \"outputFormat\").";
        case Kind::missingToolAndSourceGuidance:
            return "Task envelope requires tool and source guidance (key: \"toolAndSourceGuidance\").";
        case Kind::missingBoundaries:
            return "Task envelope requires explicit boundaries (key: \"boundaries\").";
        case Kind::missingFilesAndInterfaces:
            return "Task envelope requires at least one owned file or interface (key: "
                   "\"filesAndInterfaces\", a non-empty array of strings).";
        case Kind::missingAcceptanceCommand:
            return "Task envelope requires an executable acceptance check (key: "
                   "\"acceptanceCheck.passFailCommand\").";
        case Kind::missingEndToEndVerification:
            return "Task envelope requires an end-to-end verification step (key: "
                   "\"acceptanceCheck.endToEndVerification\").";
        case Kind::missingContextID:
            return "Task envelope requires a context id (key: \"contextID\").";
        case Kind::selfDependency:
            return "Task envelope cannot depend on itself.";
        case Kind::duplicateDependency:
            return "Task envelope repeats dependency " + subject + ".";
        case Kind::invalidArtifact:
            return "Invalid task artifact: " + subject + ".";
    }
    return {};
}

Result<TaskEnvelope, TaskEnvelope::ValidationError> TaskEnvelope::validated() const {
    if (auto fault = missingText(*this)) return failure(*std::move(fault));
    if (auto fault = faultyDependency(*this)) return failure(*std::move(fault));
    if (auto fault = faultyArtifact(*this)) return failure(*std::move(fault));
    return *this;
}

std::optional<TaskEnvelope> TaskEnvelope::transitioned(A2ATaskState to, std::optional<std::string> detail,
                                                       std::optional<Evidence> given) const {
    if (!canTransition(state, to)) return std::nullopt;
    if (!isProved(to, given ? given : evidence)) return std::nullopt;
    auto changed = *this;
    changed.state = to;
    changed.stateDetail = std::move(detail);
    if (given) changed.evidence = std::move(given);
    return changed;
}

std::optional<TaskEnvelope> TaskEnvelope::finalized(A2ATaskState to, std::optional<std::string> detail,
                                                    std::vector<Artifact> produced,
                                                    std::optional<Evidence> given) const {
    if (!isTerminal(to) || isTerminal(state)) return std::nullopt;
    if (!isProved(to, given ? given : evidence)) return std::nullopt;
    auto changed = *this;
    changed.state = to;
    changed.stateDetail = std::move(detail);
    changed.artifacts = std::move(produced);
    if (given) changed.evidence = std::move(given);
    return changed;
}

TaskEnvelope TaskEnvelope::recording(std::optional<Evidence> given, std::vector<Artifact> produced) const {
    auto changed = *this;
    changed.evidence = std::move(given);
    changed.artifacts = std::move(produced);
    return changed;
}

std::optional<TaskEnvelope> TaskEnvelope::markedInputRequired(std::optional<std::string> detail) const {
    if (isTerminal(state)) return std::nullopt;
    auto changed = *this;
    changed.state = A2ATaskState::inputRequired;
    changed.stateDetail = std::move(detail);
    return changed;
}

TaskEnvelope TaskEnvelope::bound(const TaskCapabilityLedger& to) const {
    auto changed = *this;
    changed.toolsAllowed = to.grant(toolsAllowed);
    return changed;
}

}  // namespace tarvo
