#include "TarvoHost/CanvasWorkshop.hpp"

#include "Canvas/CanvasWorkspaceLibrary.hpp"

namespace tarvo {

CanvasWorkshop::CanvasWorkshop(const HostPaths& paths, const Clock& clock)
    : files_(paths.canvases()), store_(files_, clock, {.derivesByItself = false}) {}

/// Why there is nothing to do to the events of a canvas that is kept without any.
std::optional<std::string> CanvasWorkshop::noLogWords(const CanvasOnDisk& canvas) {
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

CanvasWorkshop::Outcome<CanvasEventLogQuarantine> CanvasWorkshop::recover(const CanvasOnDisk& canvas) {
    if (auto words = noLogWords(canvas)) return failure(*std::move(words));
    auto moved = store_.applyRecovery(canvas.address());
    if (!moved) return failure(moved.error().message() + ".");
    return *std::move(moved);
}

CanvasWorkshop::Outcome<CanvasWorkshop::Undone> CanvasWorkshop::undo(const CanvasOnDisk& canvas,
                                                                     const UUID& transactionID) {
    using Undo = CanvasUndoOutcome;
    if (auto words = noLogWords(canvas)) return failure(*std::move(words));
    const auto outcome = store_.undo(canvas.address(), {.transactionID = transactionID,
                                                        .actor = CanvasWorkspaceLibrary::defaultOperator()});
    if (!outcome) return failure(outcome.error().message() + ".");
    return std::visit(
        overloaded{[&](const Undo::Undone& done) -> Outcome<Undone> {
                       return Undone{done.revision, done.transaction, derive(canvas)};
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
