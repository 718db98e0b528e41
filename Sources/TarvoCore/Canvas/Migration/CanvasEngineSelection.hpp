#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Canvas/Migration/CanvasEngineFallback.hpp"
#include "Canvas/Migration/CanvasStateFile.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

enum class CanvasEngineSelectionReason {
    defaultForInstall,
    migrationCompleted,
    rolledBack,
    fellBackAfterLoadFailure,
    chosenByOperator
};

/// The engine of a workspace and how it came to it.
struct CanvasEngineSelection {
    using Reason = CanvasEngineSelectionReason;
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t maxBytes = 65'536;

    std::int64_t version = currentVersion;
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;
    Reason reason = Reason::defaultForInstall;
    std::optional<CanvasStorageEngine> previousEngine;
    Milliseconds changedAtMS;
    std::optional<CanvasEngineFallback> lastFallback;

    /// Of a workspace for which nobody chose.
    [[nodiscard]] static CanvasEngineSelection initial() { return {}; }

    bool operator==(const CanvasEngineSelection&) const = default;
};

/// What the selection's file holds.
struct CanvasEngineSelectionLoad {
    using Absent = CanvasStateFile::Absent;
    using Unreadable = CanvasStateFile::Unreadable;
    using FutureSchema = CanvasStateFile::FutureSchema;

    CanvasStateFile::Load<CanvasEngineSelection> value;

    /// The selection to work by. A file that is not understood stands for the snapshot engine, with the
    /// fallback that tells of it; the file stays as it is.
    [[nodiscard]] CanvasEngineSelection resolved(Milliseconds atMS) const;
    /// Why the file must not be written over; nothing when it may be.
    [[nodiscard]] std::optional<std::string> refusal() const;

    bool operator==(const CanvasEngineSelectionLoad&) const = default;
};

template <>
inline constexpr auto wire<CanvasEngineSelectionReason> = words<CanvasEngineSelectionReason>(
    {{CanvasEngineSelectionReason::defaultForInstall, "defaultForInstall"},
     {CanvasEngineSelectionReason::migrationCompleted, "migrationCompleted"},
     {CanvasEngineSelectionReason::rolledBack, "rolledBack"},
     {CanvasEngineSelectionReason::fellBackAfterLoadFailure, "fellBackAfterLoadFailure"},
     {CanvasEngineSelectionReason::chosenByOperator, "chosenByOperator"}});
template <>
inline constexpr auto wire<CanvasEngineSelection> = record(
    required("version", &CanvasEngineSelection::version), required("engine", &CanvasEngineSelection::engine),
    required("reason", &CanvasEngineSelection::reason),
    absentWhenEmpty("previousEngine", &CanvasEngineSelection::previousEngine),
    defaulted("changedAtMS", &CanvasEngineSelection::changedAtMS),
    absentWhenEmpty("lastFallback", &CanvasEngineSelection::lastFallback));

}  // namespace tarvo
