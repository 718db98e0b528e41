#include "Canvas/CanvasStoreError.hpp"

#include "Canvas/CanvasIdentifier.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

std::string CanvasStoreError::message() const {
    return std::visit(
        overloaded{[](const UnusableIdentifier& id) { return CanvasIdentifier::unusableText(id.canvasID); },
                   [](const CanvasRequiresRecovery& blocked) {
                       return "canvas cannot be opened past its last verified revision: " +
                              blocked.stop.description();
                   },
                   [](const HistoryGap& gap) {
                       return "the snapshot covers seq " + std::to_string(gap.snapshotUpToSeq) +
                              " but the log begins at seq " + std::to_string(gap.firstLogSeq) + "; " +
                              std::to_string(gap.firstLogSeq - gap.snapshotUpToSeq - 1) +
                              " event(s) exist in neither";
                   },
                   [](const UnusableSnapshot& snapshot) {
                       return snapshot.path +
                              " cannot be used, and the events that it stands for are in no log; the canvas "
                              "was left as it is rather than opened empty";
                   },
                   [](const DamagedArchive& archive) {
                       return archive.path + " is needed, because no snapshot holds what is in it, and " +
                              archive.reason.description() + "; nothing was changed";
                   },
                   [](const FoldRefused& refused) {
                       return "the fold refused the event at seq " + std::to_string(refused.atSeq) + ": " +
                              refused.error.description();
                   },
                   [](const NothingToRecover& open) {
                       return "canvas \"" + open.canvasID + "\" is not blocked; there is nothing to recover";
                   },
                   [](const UnwritableEvent& event) { return event.reason.message(); },
                   [](const CanvasEventLogError& error) { return error.message(); },
                   [](const FileError& error) { return error.message(); }},
        value);
}

}  // namespace tarvo
