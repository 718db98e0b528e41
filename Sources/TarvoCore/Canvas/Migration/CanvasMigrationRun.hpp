#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Canvas/Migration/CanvasMigrationDiscovery.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasMigrationPlanner.hpp"
#include "Canvas/Migration/CanvasMigrationReport.hpp"
#include "Canvas/Migration/CanvasMigrationTools.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// One run of a workspace's migration.
///
/// Before anything changes, everything is in the backup; before a canvas's log grows, the journal claims it.
/// What is appended is what the log lacks, so that a run goes on wherever another one ended. The engine is
/// selected at the very end, by one rename.
class CanvasMigrationRun {
  public:
    CanvasMigrationRun(CanvasMigrationTools& tools, const UUID& workspaceID);

    /// Without `apply` nothing on disk changes. To be called once.
    [[nodiscard]] CanvasMigrationReport perform(bool apply);

  private:
    using Reason = CanvasMigrationFailure::Reason;
    /// What a canvas needs to be migrated.
    struct Preparation {
        CanvasMigrationSource::Contents contents;
        CanvasAddress address;
        std::string fingerprint;
        std::vector<CanvasPlannedEvent> events;
        /// The log cannot come to the scene, only a new one can.
        bool beginsAnew = false;
        /// Nothing is left to do.
        bool isSeeded = false;
    };
    enum class Next { goOn, stop };

    [[nodiscard]] Result<CanvasProjection, Reason> projectionOnDisk(const std::string& token) const;
    [[nodiscard]] bool isOwnedByLog(const std::string& token) const;
    [[nodiscard]] Result<Preparation, Reason> prepare(const CanvasMigrationSource& source) const;

    void foresee(const std::vector<CanvasMigrationSource>& sources);
    [[nodiscard]] bool backUp();
    [[nodiscard]] Result<void, std::string> backUpNewcomer(const CanvasMigrationSource& source);
    [[nodiscard]] Next migrate(const CanvasMigrationSource& source);
    [[nodiscard]] Result<void, Reason> makeReady(const CanvasMigrationSource& source,
                                                 const Preparation& preparation);
    using Stop = std::variant<Reason, CanvasMigrationInterrupted>;
    [[nodiscard]] Result<void, Stop> seed(const Preparation& preparation,
                                          CanvasMigrationJournal::Entry& entry);
    [[nodiscard]] Result<void, Stop> append(const Preparation& preparation,
                                            CanvasMigrationJournal::Entry& entry);
    /// Whether the canvas's log says what the scene says; its head.
    [[nodiscard]] Result<std::int64_t, Reason> confirmSeeded(const Preparation& preparation);
    [[nodiscard]] Result<void, Reason> deriveAndConfirm(const Preparation& preparation);
    void finish();

    void fail(std::optional<std::string> canvasID, Reason reason);
    [[nodiscard]] bool writeJournal();
    [[nodiscard]] bool writeEntry(const std::string& token, CanvasMigrationJournal::Entry entry);

    CanvasMigrationTools& tools_;
    const UUID workspaceID_;
    const CanvasMigrationLayout layout_;
    CanvasEngineSelection selection_;
    CanvasMigrationJournal journal_;
    CanvasMigrationReport report_;
};

}  // namespace tarvo
