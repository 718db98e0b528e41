#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// The doctor's report for programs. Absent members are left out.
struct DoctorDocument {
    struct Agent {
        std::string name;
        std::string stem;
        std::string description;
        std::optional<std::string> model;
        /// Empty also when the agent is not restricted.
        std::vector<std::string> tools;
        std::vector<std::string> skills;
        std::optional<std::string> source;
        std::int64_t tier = 0;
        std::string tierLabel;

        bool operator==(const Agent&) const = default;
    };
    struct Skill {
        std::string name;
        std::string description;
        std::optional<std::string> source;
        std::int64_t tier = 0;
        std::string tierLabel;

        bool operator==(const Skill&) const = default;
    };
    struct Memory {
        std::string filename;
        std::size_t byteCount = 0;
        std::vector<ProviderProvenanceRef> segments;

        bool operator==(const Memory&) const = default;
    };
    struct Operation {
        /// "mkdir", "write" or "symlink".
        std::string op;
        std::string path;
        /// Where a link leads.
        std::optional<std::string> target;

        bool operator==(const Operation&) const = default;
    };
    struct Plan {
        std::string provider;
        std::vector<Operation> operations;
        std::vector<std::string> notes;

        bool operator==(const Plan&) const = default;
    };

    std::string schema;
    std::string cwd;
    std::string projectRoot;
    std::string generatedAt;
    /// Lowest precedence first.
    std::vector<ProviderLayerRef> layers;
    std::vector<Agent> agents;
    std::vector<Skill> skills;
    std::vector<Memory> memory;
    JSONValue settings;
    std::vector<ProviderWarningRef> warnings;
    std::vector<ProviderDiagnosticRef> diagnostics;
    std::optional<std::vector<Plan>> materialized;

    bool operator==(const DoctorDocument&) const = default;
};

template <>
inline constexpr auto wire<DoctorDocument::Agent> = record(
    required("name", &DoctorDocument::Agent::name), required("stem", &DoctorDocument::Agent::stem),
    required("description", &DoctorDocument::Agent::description),
    absentWhenEmpty("model", &DoctorDocument::Agent::model), required("tools", &DoctorDocument::Agent::tools),
    required("skills", &DoctorDocument::Agent::skills),
    absentWhenEmpty("source", &DoctorDocument::Agent::source), required("tier", &DoctorDocument::Agent::tier),
    required("tierLabel", &DoctorDocument::Agent::tierLabel));

template <>
inline constexpr auto wire<DoctorDocument::Skill> = record(
    required("name", &DoctorDocument::Skill::name),
    required("description", &DoctorDocument::Skill::description),
    absentWhenEmpty("source", &DoctorDocument::Skill::source), required("tier", &DoctorDocument::Skill::tier),
    required("tierLabel", &DoctorDocument::Skill::tierLabel));

template <>
inline constexpr auto wire<DoctorDocument::Memory> =
    record(required("filename", &DoctorDocument::Memory::filename),
           required("byteCount", &DoctorDocument::Memory::byteCount),
           required("segments", &DoctorDocument::Memory::segments));

template <>
inline constexpr auto wire<DoctorDocument::Operation> =
    record(required("op", &DoctorDocument::Operation::op), required("path", &DoctorDocument::Operation::path),
           absentWhenEmpty("target", &DoctorDocument::Operation::target));

template <>
inline constexpr auto wire<DoctorDocument::Plan> =
    record(required("provider", &DoctorDocument::Plan::provider),
           required("operations", &DoctorDocument::Plan::operations),
           required("notes", &DoctorDocument::Plan::notes));

template <>
inline constexpr auto wire<DoctorDocument> = record(
    required("schema", &DoctorDocument::schema), required("cwd", &DoctorDocument::cwd),
    required("projectRoot", &DoctorDocument::projectRoot),
    required("generatedAt", &DoctorDocument::generatedAt), required("layers", &DoctorDocument::layers),
    required("agents", &DoctorDocument::agents), required("skills", &DoctorDocument::skills),
    required("memory", &DoctorDocument::memory), required("settings", &DoctorDocument::settings),
    required("warnings", &DoctorDocument::warnings), required("diagnostics", &DoctorDocument::diagnostics),
    absentWhenEmpty("materialized", &DoctorDocument::materialized));

namespace FennimarkProviderMaterializer {

inline constexpr std::string_view schemaID = "fennimark.resolved-config/v1";

/// The document as JSON, pretty. `generatedAt` is put in as it is given.
[[nodiscard]] std::string doctorJSON(const ProviderResolvedInput& input,
                                     const std::optional<std::vector<MaterializationPlan>>& plans,
                                     std::string_view generatedAt);

}  // namespace FennimarkProviderMaterializer
}  // namespace tarvo
