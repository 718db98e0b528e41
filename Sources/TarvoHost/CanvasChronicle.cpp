#include "TarvoHost/CanvasChronicle.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"

namespace tarvo {

std::vector<std::string> CanvasChronicle::read(const std::filesystem::path& root, const CanvasOnDisk& canvas,
                                               const Range& range, const Consumer& onEvent) {
    const CanvasEventLogReader reader{root};
    std::vector<std::string> troubles;
    const auto handOver = [&](CanvasEvent&& event, std::size_t) {
        if (event.id.seq >= range.fromSeq) onEvent(std::move(event));
        return true;
    };
    const auto note = [&](const std::filesystem::path& file, const auto& outcome) {
        if (!outcome) {
            troubles.push_back(outcome.error().message());
        } else if (const auto* stop = outcome->stop()) {
            troubles.push_back(file.filename().native() + ": " + stop->description());
        }
    };
    if (range.withArchive) {
        for (const auto& file :
             CanvasStoreLayout::archiveFiles(root, canvas.token, canvas.name.workspaceID)) {
            if (file.lastSeq && *file.lastSeq < range.fromSeq) continue;
            note(file.url,
                 reader.replayFile(file.url, canvas.token, canvas.name.workspaceID, std::nullopt, handOver));
        }
    }
    note(*CanvasEventLog::url(root, canvas.token, canvas.name.workspaceID),
         reader.replay(canvas.token, canvas.name.workspaceID, std::nullopt, handOver));
    return troubles;
}

bool CanvasUndoableTransaction::isOrdinary() const {
    return !isUndo && !kind.empty() && actor.kind != CanvasActorKind::system;
}

std::vector<CanvasUndoableTransaction> CanvasUndoableTransaction::of(const std::filesystem::path& root,
                                                                     const CanvasOnDisk& canvas,
                                                                     const CanvasProjection& projection) {
    std::vector<CanvasUndoableTransaction> found;
    std::map<UUID, std::size_t> positions;
    for (const auto& transaction : projection.transactions) {
        if (transaction.isUndone || transaction.steps.empty()) continue;
        CanvasUndoableTransaction undoable{transaction.id, transaction.firstSeq, transaction.lastSeq, {}, {},
                                           false};
        undoable.isUndo =
            std::any_of(transaction.steps.begin(), transaction.steps.end(), [](const CanvasUndoStep& step) {
                return std::holds_alternative<CanvasUndoStep::RestoreUndoFlag>(step.value);
            });
        positions.emplace(transaction.id, found.size());
        found.push_back(std::move(undoable));
    }
    if (found.empty()) return found;
    // What cannot be read leaves its transactions without a kind.
    (void)CanvasChronicle::read(root, canvas, {.fromSeq = found.front().firstSeq, .withArchive = true},
                                [&](CanvasEvent&& event) {
                                    const auto at = positions.find(event.transactionID);
                                    if (at == positions.end()) return;
                                    auto& undoable = found[at->second];
                                    const std::string kind(event.payload.kind());
                                    undoable.actor = std::move(event.actor);
                                    if (undoable.kind.find(kind) != std::string::npos) return;
                                    undoable.kind += (undoable.kind.empty() ? "" : ", ") + kind;
                                });
    return found;
}

}  // namespace tarvo
