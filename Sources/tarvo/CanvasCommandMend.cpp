#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "CanvasCommands.hpp"
#include "Commands.hpp"
#include "Confirmation.hpp"
#include "Printing.hpp"
#include "StoppedCanvases.hpp"
#include "TarvoHost/CanvasChronicle.hpp"
#include "TarvoHost/CanvasSurvey.hpp"
#include "TarvoHost/CanvasVerification.hpp"
#include "TarvoHost/CanvasWorkshop.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

void print(const CanvasVerification& verification) {
    printing::line(fmt::format("\"{}\"  {}  in workspace {}", plain(verification.title),
                               plain(verification.id), plain(verification.workspaceName)));
    std::size_t width = 0;
    for (const auto& finding : verification.findings) width = std::max(width, finding.file.size());
    for (const auto& finding : verification.findings) {
        const auto word = finding.kind == CanvasFindingKind::damage      ? "DAMAGE"
                          : finding.kind == CanvasFindingKind::attention ? "see"
                          : finding.kind == CanvasFindingKind::sound     ? "ok"
                                                                         : "note";
        printing::line(
            fmt::format("  {:<6}  {:<{}}  {}", word, plain(finding.file), width, plain(finding.words)));
    }
    printing::line("  " + plain(verification.verdict));
}

/// The one of that id, or without one the newest that is the work of a person or an agent; a null pointer
/// when there is none.
const CanvasUndoableTransaction* meantOf(const std::vector<CanvasUndoableTransaction>& transactions,
                                         const std::optional<UUID>& id) {
    const auto found = std::find_if(transactions.rbegin(), transactions.rend(), [&](const auto& each) {
        return id ? each.id == *id : each.isOrdinary();
    });
    return found != transactions.rend() ? &*found : nullptr;
}

}  // namespace

int verifyCanvases(const HostPaths& paths, const CanvasChoice& which, bool json) {
    return withStoppedCanvases(paths, CanvasAccess::read, [&](const CanvasCatalogue& catalogue) {
        auto canvases = catalogue.canvases();
        if (!which.canvas.empty()) {
            auto found = catalogue.find(which.canvas, which.workspace);
            if (!found) {
                printing::error(found.error());
                return failed;
            }
            canvases = {*std::move(found)};
        }
        bool isClean = catalogue.notices().empty();
        std::vector<CanvasVerification> verifications;
        for (const auto& canvas : canvases) {
            verifications.push_back(CanvasVerification::of(catalogue, canvas));
            isClean = isClean && verifications.back().isClean;
            if (!json) print(verifications.back());
        }
        if (json) printing::line(encodeJSON(verifications, {.pretty = true}));
        if (!json && canvases.empty()) printing::line("There are no canvases.");
        return isClean ? succeeded : failed;
    });
}

int recoverCanvas(const HostPaths& paths, const CanvasChoice& which, bool assumesYes) {
    const auto work = [&](const CanvasCatalogue& catalogue, CanvasOnDisk canvas) {
        // Whichever engine it is on: a migration does not go on with a log that stops.
        const auto log = *CanvasEventLog::url(catalogue.root(), canvas.token, canvas.name.workspaceID);
        if (fileExists(log)) canvas.engine = CanvasStorageEngine::eventLog;
        const auto survey = CanvasSurvey::of(catalogue, canvas);
        if (!survey.stop) {
            const auto verification = CanvasVerification::of(catalogue, canvas);
            printing::error("The log of \"" + canvas.name.title +
                            "\" is not stopped: there is nothing to recover." +
                            (verification.isClean ? "" : " " + verification.verdict));
            return failed;
        }
        printing::line(plain(survey.stop->description()) + ".");
        if (const auto cut = CanvasLogCut::of(log, *survey.stop))
            printing::line("That is " + cut->description() + ".");
        printing::line(
            "The scene file keeps the drawing as it last was until a host opens the canvas: copy " +
            plain(canvas.scene.native()) + " first if you want to keep that.");
        if (!isConfirmed("Put it into quarantine?", assumesYes)) return failed;
        const SystemClock clock;
        const auto moved = CanvasWorkshop(paths, clock).recover(canvas);
        if (!moved) {
            printing::error(moved.error());
            return failed;
        }
        const auto kept = moved->lastSeqKept ? fmt::format("revision {}", *moved->lastSeqKept)
                                             : std::string("an empty log");
        printing::line(fmt::format("{} bytes are in {}; the canvas opens at {}.", moved->byteCount,
                                   moved->url ? plain(moved->url->native()) : "no file", kept));
        return succeeded;
    };
    return withStoppedCanvas(paths, CanvasAccess::change, which.canvas, which.workspace, work);
}

int undoOnCanvas(const HostPaths& paths, const CanvasChoice& which, const std::string& transaction) {
    const auto work = [&](const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
        const auto refuse = [](const std::string& words) {
            printing::error(words);
            return failed;
        };
        const auto id = UUID::parse(transaction);
        if (!id && !transaction.empty())
            return refuse(transaction +
                          " is no transaction's id. tarvo canvas show lists those that can be "
                          "undone.");
        const auto survey = CanvasSurvey::of(catalogue, canvas);
        const auto undoable = CanvasUndoableTransaction::of(catalogue.root(), canvas, survey.projection);
        const auto* meant = meantOf(undoable, id);
        if (!id && meant == nullptr && canvas.engine == CanvasStorageEngine::eventLog)
            return refuse("No change by a person or an agent is left to undo on \"" + canvas.name.title +
                          "\".");
        const SystemClock clock;
        const auto undone =
            CanvasWorkshop(paths, clock).undo(canvas, meant != nullptr ? meant->id : id.value_or(UUID{}));
        if (!undone) return refuse(undone.error());
        const auto what = meant != nullptr && !meant->kind.empty()
                              ? fmt::format(" ({} by {})", meant->kind, plain(meant->actor.displayName))
                              : std::string();
        printing::line(fmt::format("Transaction {}{} is undone; \"{}\" is at revision {}.",
                                   meant != nullptr ? meant->id.text() : id->text(), what,
                                   plain(canvas.name.title), undone->revision));
        printing::line(fmt::format("To do it again, undo the undo: tarvo canvas undo {} {}",
                                   plain(canvas.name.id), undone->transactionID.text()));
        for (const auto& notice : undone->notices) printing::error(notice);
        if (undone->sceneTrouble.empty()) return succeeded;
        return refuse("The scene file does not show it yet: " + undone->sceneTrouble);
    };
    return withStoppedCanvas(paths, CanvasAccess::change, which.canvas, which.workspace, work);
}

}  // namespace tarvo::commands
