#include "TarvoHost/CanvasWorkshop.hpp"

#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"

namespace tarvo {

CanvasWorkshop::CanvasWorkshop(const HostPaths& paths, const Clock& clock)
    : files_(paths.canvases()), store_(files_, clock, {.derivesByItself = false}) {}

/// Why nothing can be done to the events of a canvas; nothing when it can.
std::optional<std::string> CanvasWorkshop::refusalWords(const CanvasOnDisk& canvas) const {
    if (canvas.isRestoreUnfinished)
        return "Nothing was changed: " + CanvasRestoreMark::words(canvas.name.workspaceID) + ".";
    const auto journal = CanvasMigrationJournalStore{files_.root()}.read(canvas.name.workspaceID);
    if (journal.present() != nullptr && journal.present()->isUnfinished(canvas.token))
        return "Its move to the event log was interrupted. Finish that first: tarvo canvas migrate.";
    if (canvas.engine == CanvasStorageEngine::eventLog) return std::nullopt;
    return "Workspace " + canvas.name.workspaceName + " is on the " +
           std::string(description(canvas.engine)) +
           ", which keeps no history. tarvo canvas migrate moves it to the event log.";
}

/// Why the scene file could not be brought in line; empty when it was.
std::string CanvasWorkshop::derive(const CanvasOnDisk& canvas) {
    const auto derived = store_.derive(canvas.address());
    if (!derived) return derived.error().message();
    const auto* trouble = std::get_if<CanvasRepairTask::Kind>(&derived->value);
    return trouble != nullptr ? CanvasRepairTask::description(*trouble) : "";
}

/// What was copied before the scene file was brought in line.
std::vector<std::string> CanvasWorkshop::notices() const {
    std::vector<std::string> notices;
    for (const auto& task : store_.pendingRepairs()) {
        if (std::holds_alternative<CanvasRepairTask::ForeignDrawingKept>(task.kind))
            notices.push_back(CanvasRepairTask::description(task.kind));
    }
    return notices;
}

CanvasWorkshop::Outcome<CanvasEventLogQuarantine> CanvasWorkshop::recover(const CanvasOnDisk& canvas) {
    if (canvas.isRestoreUnfinished)
        return failure("Nothing was changed: " + CanvasRestoreMark::words(canvas.name.workspaceID) + ".");
    // Whichever engine the canvas is on: a migration does not go on with a log that stops.
    if (!fileExists(*CanvasEventLog::url(files_.root(), canvas.token, canvas.name.workspaceID)))
        return failure("The canvas has no event log.");
    auto moved = store_.applyRecovery(canvas.address());
    if (!moved) return failure(moved.error().message() + ".");
    return *std::move(moved);
}

CanvasWorkshop::Outcome<CanvasWorkshop::Undone> CanvasWorkshop::undo(const CanvasOnDisk& canvas,
                                                                     const UUID& transactionID) {
    using Undo = CanvasUndoOutcome;
    if (auto words = refusalWords(canvas)) return failure(*std::move(words));
    const auto outcome = store_.undo(canvas.address(), {.transactionID = transactionID,
                                                        .actor = CanvasWorkspaceLibrary::defaultOperator(),
                                                        .actorWorkspaceID = canvas.name.workspaceID});
    if (!outcome) return failure(outcome.error().message() + ".");
    return std::visit(
        overloaded{[&](const Undo::Undone& done) -> Outcome<Undone> {
                       auto trouble = derive(canvas);
                       return Undone{done.revision, done.transaction, std::move(trouble), notices()};
                   },
                   [](const Undo::UnknownTransaction& unknown) -> Outcome<Undone> {
                       return failure("The canvas knows no transaction " + unknown.id.text() +
                                      " that could be undone. tarvo canvas show lists those that can.");
                   },
                   [](const Undo::AlreadyUndone& done) -> Outcome<Undone> {
                       return failure("Transaction " + done.id.text() + " is undone already.");
                   },
                   [](const Undo::Refused& refused) -> Outcome<Undone> {
                       return failure(refused.rejection.message());
                   }},
        outcome->value);
}

}  // namespace tarvo
