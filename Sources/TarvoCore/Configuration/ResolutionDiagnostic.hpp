#pragma once

#include <string>

#include "Configuration/Provenance.hpp"
#include "JSON/JSONCodec.hpp"

namespace tarvo {

enum class ResolutionDiagnosticKind { unreadableFile, invalidDefinition, unparseableSettings };
enum class ResolutionSeverity { error, warning };

/// What went wrong while a configuration was put together, and where.
struct ResolutionDiagnostic {
    ResolutionDiagnosticKind kind = ResolutionDiagnosticKind::unreadableFile;
    ResolutionSeverity severity = ResolutionSeverity::error;
    std::string message;
    Provenance provenance;

    bool operator==(const ResolutionDiagnostic&) const = default;
};

template <>
inline constexpr auto wire<ResolutionDiagnosticKind> =
    words<ResolutionDiagnosticKind>({{ResolutionDiagnosticKind::unreadableFile, "unreadableFile"},
                                     {ResolutionDiagnosticKind::invalidDefinition, "invalidDefinition"},
                                     {ResolutionDiagnosticKind::unparseableSettings, "unparseableSettings"}});
template <>
inline constexpr auto wire<ResolutionSeverity> = words<ResolutionSeverity>(
    {{ResolutionSeverity::error, "error"}, {ResolutionSeverity::warning, "warning"}});

}  // namespace tarvo
