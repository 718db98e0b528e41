#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentDefinition.hpp"
#include "Agents/SkillDefinition.hpp"
#include "Configuration/ResolutionTier.hpp"
#include "JSON/JSONCodec.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {

struct ProviderAgent {
    /// The key it was resolved under.
    std::string stem;
    AgentDefinition definition;
    ResolutionTier tier = ResolutionTier::builtin;
    std::optional<std::filesystem::path> sourcePath;

    bool operator==(const ProviderAgent&) const = default;
};

struct ProviderSkill {
    /// The key it was resolved under.
    std::string name;
    SkillDefinition definition;
    ResolutionTier tier = ResolutionTier::builtin;
    std::optional<std::filesystem::path> sourcePath;

    bool operator==(const ProviderSkill&) const = default;
};

struct ProviderProvenanceRef {
    /// The rank of the `ResolutionTier`.
    std::int64_t tier = 0;
    std::string tierLabel;
    std::optional<std::string> sourcePath;
    std::int64_t depth = 0;

    bool operator==(const ProviderProvenanceRef&) const = default;
};

struct ProviderMemoryFile {
    std::string filename;
    /// What all layers say under that name, weakest first.
    std::string text;
    std::size_t byteCount = 0;
    std::vector<ProviderProvenanceRef> segments;

    bool operator==(const ProviderMemoryFile&) const = default;
};

struct ProviderLayerRef {
    std::int64_t tier = 0;
    std::string tierLabel;
    std::optional<std::string> root;
    std::int64_t depth = 0;

    bool operator==(const ProviderLayerRef&) const = default;
};

struct ProviderWarningRef {
    std::string kind;
    std::string message;
    std::size_t byteCount = 0;
    std::size_t cap = 0;

    bool operator==(const ProviderWarningRef&) const = default;
};

struct ProviderDiagnosticRef {
    std::string kind;
    std::string severity;
    std::string message;
    std::int64_t tier = 0;
    std::string tierLabel;
    std::optional<std::string> sourcePath;

    bool operator==(const ProviderDiagnosticRef&) const = default;
};

/// A resolved configuration, flat and in order, as the planners and the reports take it.
struct ProviderResolvedInput {
    std::filesystem::path cwd;
    /// Where files are written.
    std::filesystem::path projectRoot;
    /// By ascending `stem`.
    std::vector<ProviderAgent> agents;
    /// By ascending `name`.
    std::vector<ProviderSkill> skills;
    /// By ascending `filename`.
    std::vector<ProviderMemoryFile> memoryFiles;
    JSONValue settings = JSONObject{};
    /// By leaf path.
    std::map<std::string, ProviderProvenanceRef> settingsProvenance;
    /// Lowest precedence first.
    std::vector<ProviderLayerRef> layers;
    std::vector<ProviderWarningRef> warnings;
    std::vector<ProviderDiagnosticRef> diagnostics;

    /// All memory files in order, two line feeds between; each under its name when there is more than one.
    [[nodiscard]] std::string memoryText() const;

    bool operator==(const ProviderResolvedInput&) const = default;
};

template <>
inline constexpr auto wire<ProviderProvenanceRef> = record(
    required("tier", &ProviderProvenanceRef::tier), required("tierLabel", &ProviderProvenanceRef::tierLabel),
    absentWhenEmpty("sourcePath", &ProviderProvenanceRef::sourcePath),
    required("depth", &ProviderProvenanceRef::depth));

template <>
inline constexpr auto wire<ProviderLayerRef> = record(required("tier", &ProviderLayerRef::tier),
                                                      required("tierLabel", &ProviderLayerRef::tierLabel),
                                                      absentWhenEmpty("root", &ProviderLayerRef::root),
                                                      required("depth", &ProviderLayerRef::depth));

template <>
inline constexpr auto wire<ProviderWarningRef> = record(required("kind", &ProviderWarningRef::kind),
                                                        required("message", &ProviderWarningRef::message),
                                                        required("byteCount", &ProviderWarningRef::byteCount),
                                                        required("cap", &ProviderWarningRef::cap));

template <>
inline constexpr auto wire<ProviderDiagnosticRef> = record(
    required("kind", &ProviderDiagnosticRef::kind), required("severity", &ProviderDiagnosticRef::severity),
    required("message", &ProviderDiagnosticRef::message), required("tier", &ProviderDiagnosticRef::tier),
    required("tierLabel", &ProviderDiagnosticRef::tierLabel),
    absentWhenEmpty("sourcePath", &ProviderDiagnosticRef::sourcePath));

}  // namespace tarvo
