#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Mesh/A2ATaskState.hpp"
#include "Mesh/MeshInstant.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The tools that a task's worker may be granted.
struct TaskCapabilityLedger {
    std::set<std::string> allowedTools{};

    /// Those of the requested that are allowed, in the requested order, repeats kept.
    [[nodiscard]] std::vector<std::string> grant(const std::vector<std::string>& requested) const;
};

/// The contract of a piece of delegated work: what is to be done, what may be touched, how success is proved.
///
/// A partial one decodes; `validated` tells whether it may be used. The operations give a changed copy, or
/// nothing where the change is not allowed; a terminal state is never left.
struct TaskEnvelope {
    struct AcceptanceCheck {
        /// A shell command whose exit status decides.
        std::string passFailCommand{};
        /// How a person or a verifier confirms the behaviour end to end.
        std::string endToEndVerification{};
        bool operator==(const AcceptanceCheck&) const = default;
    };
    struct Artifact {
        UUID id{};
        std::string name{};
        std::string location{};
        std::optional<std::string> mediaType{};
        bool operator==(const Artifact&) const = default;
    };
    /// The result of an acceptance run.
    struct Evidence {
        enum class Provenance { script, llmJudge };

        bool acceptancePassed = false;
        std::string passFailCommand{};
        std::string passFailOutput{};
        std::optional<std::int32_t> passFailExitStatus{};
        std::string endToEndVerification{};
        Provenance provenance = Provenance::script;
        std::optional<std::string> rubric{};
        std::optional<bool> verifierPassed{};
        std::optional<std::string> verifierOutput{};
        MeshInstant recordedAt{};
        bool operator==(const Evidence&) const = default;
    };
    struct ValidationError {
        enum class Kind {
            missingObjective,
            missingOutputFormat,
            missingToolAndSourceGuidance,
            missingBoundaries,
            missingFilesAndInterfaces,
            missingAcceptanceCommand,
            missingEndToEndVerification,
            missingContextID,
            selfDependency,
            duplicateDependency,
            invalidArtifact,
        };
        Kind kind;
        /// The dependency that stands twice, or the artifact's member that is blank.
        std::string subject{};

        /// For a program.
        [[nodiscard]] std::string_view code() const;
        /// For a person or a model.
        [[nodiscard]] std::string message() const;
        bool operator==(const ValidationError&) const = default;
    };

    UUID id = UUID::random();
    std::string contextID{};
    std::string objective{};
    std::string outputFormat{};
    std::string toolAndSourceGuidance{};
    /// What the worker must not do.
    std::string boundaries{};
    /// What the worker owns.
    std::vector<std::string> filesAndInterfaces{};
    AcceptanceCheck acceptanceCheck{};
    /// Ids of envelopes that must finish first.
    std::vector<std::string> dependsOn{};
    std::vector<std::string> toolsAllowed{};
    A2ATaskState state = A2ATaskState::submitted;
    std::optional<std::string> stateDetail{};
    std::vector<Artifact> artifacts{};
    std::optional<Evidence> evidence{};

    /// The first fault, in the order of the kinds.
    [[nodiscard]] Result<TaskEnvelope, ValidationError> validated() const;
    /// By the table of `canTransition`; `completed` needs passing evidence, given here or held already. An
    /// absent detail clears the old one.
    [[nodiscard]] std::optional<TaskEnvelope> transitioned(
        A2ATaskState to, std::optional<std::string> detail = std::nullopt,
        std::optional<Evidence> given = std::nullopt) const;
    /// The closing move: from any state that is not terminal to any that is. `completed` needs evidence as
    /// above. The artifacts replace those held.
    [[nodiscard]] std::optional<TaskEnvelope> finalized(A2ATaskState to, std::optional<std::string> detail,
                                                        std::vector<Artifact> produced,
                                                        std::optional<Evidence> given) const;
    /// Replaces evidence and artifacts, in any state.
    [[nodiscard]] TaskEnvelope recording(std::optional<Evidence> given, std::vector<Artifact> produced) const;
    /// From any state that is not terminal.
    [[nodiscard]] std::optional<TaskEnvelope> markedInputRequired(std::optional<std::string> detail) const;
    [[nodiscard]] TaskEnvelope bound(const TaskCapabilityLedger& to) const;

    bool operator==(const TaskEnvelope&) const = default;
};

/// A number of 32 bits on the wire.
struct Int32Form {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::int32_t& value) {
        std::int64_t wide = 0;
        if (!readJSON(from, wide)) return false;
        if (wide < INT32_MIN || wide > INT32_MAX) return from.fail("does not fit 32 bits");
        value = static_cast<std::int32_t>(wide);
        return true;
    }
    template <class Sink>
    static void write(Sink& to, const std::int32_t& value) {
        to.integer(value);
    }
};

template <>
inline constexpr auto wire<TaskEnvelope::AcceptanceCheck> =
    record(defaulted("passFailCommand", &TaskEnvelope::AcceptanceCheck::passFailCommand),
           defaulted("endToEndVerification", &TaskEnvelope::AcceptanceCheck::endToEndVerification));
template <>
inline constexpr auto wire<TaskEnvelope::Artifact> =
    record(required("id", &TaskEnvelope::Artifact::id), required("name", &TaskEnvelope::Artifact::name),
           required("location", &TaskEnvelope::Artifact::location),
           absentWhenEmpty("mediaType", &TaskEnvelope::Artifact::mediaType));
template <>
inline constexpr auto wire<TaskEnvelope::Evidence::Provenance> =
    words<TaskEnvelope::Evidence::Provenance>({{TaskEnvelope::Evidence::Provenance::script, "script"},
                                               {TaskEnvelope::Evidence::Provenance::llmJudge, "llmJudge"}});
template <>
inline constexpr auto wire<TaskEnvelope::Evidence> =
    record(defaulted("acceptancePassed", &TaskEnvelope::Evidence::acceptancePassed),
           defaulted("passFailCommand", &TaskEnvelope::Evidence::passFailCommand),
           defaulted("passFailOutput", &TaskEnvelope::Evidence::passFailOutput),
           absentWhenEmpty<Int32Form>("passFailExitStatus", &TaskEnvelope::Evidence::passFailExitStatus),
           defaulted("endToEndVerification", &TaskEnvelope::Evidence::endToEndVerification),
           defaulted("provenance", &TaskEnvelope::Evidence::provenance),
           absentWhenEmpty("rubric", &TaskEnvelope::Evidence::rubric),
           absentWhenEmpty("verifierPassed", &TaskEnvelope::Evidence::verifierPassed),
           absentWhenEmpty("verifierOutput", &TaskEnvelope::Evidence::verifierOutput),
           defaulted("recordedAt", &TaskEnvelope::Evidence::recordedAt));
template <>
inline constexpr auto wire<TaskEnvelope> = record(
    defaulted("id", &TaskEnvelope::id), defaulted("contextID", &TaskEnvelope::contextID),
    defaulted("objective", &TaskEnvelope::objective), defaulted("outputFormat", &TaskEnvelope::outputFormat),
    defaulted("toolAndSourceGuidance", &TaskEnvelope::toolAndSourceGuidance),
    defaulted("boundaries", &TaskEnvelope::boundaries),
    defaulted("filesAndInterfaces", &TaskEnvelope::filesAndInterfaces),
    defaulted("acceptanceCheck", &TaskEnvelope::acceptanceCheck),
    defaulted("dependsOn", &TaskEnvelope::dependsOn), defaulted("toolsAllowed", &TaskEnvelope::toolsAllowed),
    defaulted("state", &TaskEnvelope::state), absentWhenEmpty("stateDetail", &TaskEnvelope::stateDetail),
    defaulted("artifacts", &TaskEnvelope::artifacts), absentWhenEmpty("evidence", &TaskEnvelope::evidence));

}  // namespace tarvo
