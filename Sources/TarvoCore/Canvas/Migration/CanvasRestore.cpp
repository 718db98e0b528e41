#include "Canvas/Migration/CanvasRestore.hpp"

#include <set>
#include <string>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMaterialisation.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"

namespace tarvo {

using Failure = CanvasMigrationFailure;
using Journal = CanvasMigrationJournal;

namespace {

/// The canvases whose scene is in the backup, under whatever name.
std::set<std::string> tokens(const Journal::Backup& backup) {
    std::set<std::string> found;
    for (const auto& file : backup.files) {
        const std::filesystem::path name(file.relativePath);
        if (name.extension() != "." + std::string(CanvasFileStore::sceneExtension)) continue;
        if (auto token = CanvasIdentifier::sanitized(name.stem().string())) found.insert(*std::move(token));
    }
    return found;
}

}  // namespace

CanvasRestore::CanvasRestore(CanvasMigrationTools& tools, const UUID& workspaceID)
    : tools_(tools), workspaceID_(workspaceID), layout_(tools.fileStore.root(), workspaceID) {}

CanvasRestoreReport CanvasRestore::perform() {
    const auto selection = tools_.engines.read(workspaceID_);
    const auto before = selection.resolved(tools_.clock.now());
    report_.engine = before.engine;
    const auto journal = tools_.journals.read(workspaceID_);
    for (const auto& refusal : {selection.refusal(), journal.refusal()}) {
        if (refusal) fail(Failure::StateRefused{*refusal});
    }
    const auto* present = journal.present();
    if (report_.failures.empty() && (present == nullptr || !present->backup)) fail(Failure::BackupMissing{});
    if (!report_.failures.empty()) return std::move(report_);

    if (!replaceFiles(*present->backup)) return std::move(report_);
    const auto engine = present->engineBeforeMigration.value_or(CanvasStorageEngine::snapshot);
    const bool leavesLog =
        before.engine == CanvasStorageEngine::eventLog && engine == CanvasStorageEngine::snapshot;
    if (leavesLog && !bringLaterCanvases(*present->backup)) return std::move(report_);

    auto ended = *present;
    ended.phase = Journal::Phase::rolledBack;
    ended.entries.clear();
    ended.updatedAtMS = tools_.clock.now();
    if (!tools_.journals.write(ended)) {
        fail(Failure::StateRefused{"the journal could not be written"});
        return std::move(report_);
    }
    select(before, engine);
    if (report_.didRestore) end();
    return std::move(report_);
}

bool CanvasRestore::replaceFiles(const Journal::Backup& backup) {
    const auto failed = [this](const std::string& detail) {
        fail(Failure::RestoreFailed{detail});
        return false;
    };
    // All that needs room on the disk comes before anything is moved.
    if (const auto staged = CanvasMigrationBackup::stageBackup(layout_, backup.files); !staged)
        return failed(staged.error());
    const bool wasCutShort = CanvasRestoreMark::isThere(layout_);
    if (const auto marked = CanvasRestoreMark::set(layout_, workspaceID_); !marked)
        return failed(marked.error().message());
    CanvasMigrationBackup::SettingAside aside(layout_);
    const auto moved = setAsideWhatIs(backup, aside);
    report_.filesSetAside = aside.fileCount();
    if (!aside.directory().empty()) report_.setAsidePath = aside.directory();
    if (!moved) {
        if (!wasCutShort && aside.fileCount() == 0) (void)CanvasRestoreMark::remove(layout_);
        return failed(moved.error());
    }
    for (const auto& file : backup.files) {
        if (const auto done = CanvasMigrationBackup::putBack(layout_, file.relativePath); !done)
            return failed(done.error());
        ++report_.filesRestored;
    }
    return true;
}

CanvasMigrationBackup::Outcome<void> CanvasRestore::setAsideWhatIs(
    const Journal::Backup& backup, CanvasMigrationBackup::SettingAside& aside) {
    // Scenes go before their logs: a log brings its scene back, but a scene alone would become a canvas that
    // has lost its log.
    for (const auto& token : tokens(backup)) {
        for (const auto& file : {tools_.fileStore.sceneURL(token, workspaceID_),
                                 tools_.fileStore.sidecarURL(token, workspaceID_)}) {
            if (auto moved = aside.setAside(*file); !moved) return moved;
        }
        auto moved =
            CanvasMigrationBackup::setAsideHistory(aside, tools_.fileStore.root(), token, workspaceID_);
        if (!moved) return moved;
    }
    for (const auto& file : backup.files) {
        if (auto moved = aside.setAside(layout_.workspace() / file.relativePath); !moved) return moved;
    }
    return {};
}

/// False when a canvas could not be written: the workspace must not leave its engine then.
bool CanvasRestore::bringLaterCanvases(const Journal::Backup& backup) {
    // A log that came back with its scene may be older than it: the scene counted when both were saved.
    const auto restored = tokens(backup);
    CanvasMigrationBackup::SettingAside aside(layout_);
    bool isDone = true;
    for (const auto& token : CanvasStoreLayout::canvasTokens(tools_.fileStore.root(), workspaceID_)) {
        if (restored.count(token) > 0) continue;
        auto canvas = CanvasMaterialisation::materialise(tools_, aside, workspaceID_, token);
        if (canvas.failure) report_.failures.push_back(*std::move(canvas.failure));
        isDone = isDone && !canvas.mayBeTriedAgain;
    }
    return isDone;
}

void CanvasRestore::select(const CanvasEngineSelection& before, CanvasStorageEngine engine) {
    auto next = before;
    next.engine = engine;
    next.reason = CanvasEngineSelection::Reason::rolledBack;
    if (before.engine != engine) next.previousEngine = before.engine;
    next.changedAtMS = tools_.clock.now();
    next.lastFallback.reset();
    if (const auto written = tools_.engines.write(next, workspaceID_); !written)
        return fail(Failure::StateRefused{written.error().message()});
    report_.engine = engine;
    report_.didRestore = true;
}

void CanvasRestore::end() {
    const auto ended = CanvasRestoreMark::remove(layout_);
    if (ended) return;
    report_.didRestore = false;
    fail(Failure::RestoreFailed{ended.error().message()});
}

void CanvasRestore::fail(Failure::Case reason) {
    report_.failures.push_back({std::nullopt, {std::move(reason)}});
}

}  // namespace tarvo
