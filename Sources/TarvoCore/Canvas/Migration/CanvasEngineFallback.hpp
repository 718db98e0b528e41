#pragma once

#include <optional>
#include <string>

#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

enum class CanvasEngineFallbackCause {
    canvasCouldNotBeLoaded,
    migrationIncomplete,
    selectionFileUnreadable,
    selectionFileFromFutureBuild
};

/// Why a workspace is not on the engine that was meant for it.
struct CanvasEngineFallback {
    using Cause = CanvasEngineFallbackCause;

    Cause cause = Cause::canvasCouldNotBeLoaded;
    /// The canvas that is to blame; absent when it is the workspace as a whole.
    std::optional<std::string> canvasID;
    std::string detail;
    Milliseconds atMS;

    /// What a person is told.
    [[nodiscard]] std::string message() const;

    bool operator==(const CanvasEngineFallback&) const = default;
};

template <>
inline constexpr auto wire<CanvasEngineFallbackCause> = words<CanvasEngineFallbackCause>(
    {{CanvasEngineFallbackCause::canvasCouldNotBeLoaded, "canvasCouldNotBeLoaded"},
     {CanvasEngineFallbackCause::migrationIncomplete, "migrationIncomplete"},
     {CanvasEngineFallbackCause::selectionFileUnreadable, "selectionFileUnreadable"},
     {CanvasEngineFallbackCause::selectionFileFromFutureBuild, "selectionFileFromFutureBuild"}});
template <>
inline constexpr auto wire<CanvasEngineFallback> = record(required("cause", &CanvasEngineFallback::cause),
                                                          absentWhenEmpty("canvasID",
                                                                          &CanvasEngineFallback::canvasID),
                                                          defaulted("detail", &CanvasEngineFallback::detail),
                                                          defaulted("atMS", &CanvasEngineFallback::atMS));

}  // namespace tarvo
