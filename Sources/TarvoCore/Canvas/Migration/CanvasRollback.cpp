#include "Canvas/Migration/CanvasRollback.hpp"

#include <utility>

#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMaterialisation.hpp"
#include "Canvas/Migration/CanvasMigrationBackup.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"

namespace tarvo {

using Failure = CanvasMigrationFailure;
using Journal = CanvasMigrationJournal;

CanvasRollback::CanvasRollback(CanvasMigrationTools& tools, const UUID& workspaceID)
    : tools_(tools), workspaceID_(workspaceID), layout_(tools.fileStore.root(), workspaceID) {}

CanvasRollbackReport CanvasRollback::perform(const std::optional<CanvasEngineFallback>& fallback) {
    const auto selection = tools_.engines.read(workspaceID_);
    const auto before = selection.resolved(tools_.clock.now());
    report_.engine = before.engine;
    if (const auto refusal = selection.refusal()) {
        fail(Failure::StateRefused{*refusal});
        return std::move(report_);
    }
    const auto journal = tools_.journals.read(workspaceID_);
    if (const auto refusal = journal.refusal()) {
        fail(Failure::StateRefused{*refusal});
        if (!fallback) return std::move(report_);
    }
    if (!fallback && CanvasRestoreMark::isThere(layout_)) {
        fail(Failure::RestoreUnfinished{workspaceID_});
        return std::move(report_);
    }
    const bool isOnLog = before.engine == CanvasStorageEngine::eventLog;
    const auto* present = journal.present();
    const bool isUnderWay = present != nullptr && present->phase != Journal::Phase::rolledBack;
    if (!isOnLog && !isUnderWay && !fallback) return std::move(report_);

    if (isOnLog && !materialiseAll() && !fallback) return std::move(report_);
    // The journal first: of a workspace that is back on the snapshot engine it must not say that canvases are
    // seeded.
    if (!endMigration(journal) && !fallback) return std::move(report_);
    select(before, fallback);
    return std::move(report_);
}

bool CanvasRollback::materialiseAll() {
    CanvasMigrationBackup::SettingAside aside(layout_);
    bool isDone = true;
    for (const auto& token : CanvasStoreLayout::canvasTokens(tools_.fileStore.root(), workspaceID_)) {
        auto canvas = CanvasMaterialisation::materialise(tools_, aside, workspaceID_, token);
        report_.canvasesMaterialised += canvas.wroteScene ? 1 : 0;
        report_.sidecarsCreated += canvas.sidecar == CanvasMaterialisation::Sidecar::created ? 1 : 0;
        report_.sidecarsRefreshed += canvas.sidecar == CanvasMaterialisation::Sidecar::refreshed ? 1 : 0;
        if (canvas.failure) report_.failures.push_back(*std::move(canvas.failure));
        isDone = isDone && !canvas.mayBeTriedAgain;
    }
    return isDone;
}

bool CanvasRollback::endMigration(const CanvasMigrationJournalLoad& journal) {
    const auto* present = journal.present();
    if (present == nullptr) return true;
    auto ended = *present;
    ended.phase = Journal::Phase::rolledBack;
    ended.entries.clear();
    ended.updatedAtMS = tools_.clock.now();
    if (tools_.journals.write(ended)) return true;
    fail(Failure::StateRefused{"the journal could not be written"});
    return false;
}

void CanvasRollback::select(const CanvasEngineSelection& before,
                            const std::optional<CanvasEngineFallback>& fallback) {
    auto next = before;
    next.engine = CanvasStorageEngine::snapshot;
    next.reason = fallback ? CanvasEngineSelection::Reason::fellBackAfterLoadFailure
                           : CanvasEngineSelection::Reason::rolledBack;
    if (before.engine != next.engine) next.previousEngine = before.engine;
    next.changedAtMS = tools_.clock.now();
    next.lastFallback = fallback;
    if (const auto written = tools_.engines.write(next, workspaceID_); !written)
        return fail(Failure::StateRefused{written.error().message()});
    report_.engine = next.engine;
    report_.didRollBack = true;
}

void CanvasRollback::fail(Failure::Case reason) {
    report_.failures.push_back({std::nullopt, {std::move(reason)}});
}

}  // namespace tarvo
