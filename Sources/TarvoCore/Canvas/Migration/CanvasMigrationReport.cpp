#include "Canvas/Migration/CanvasMigrationReport.hpp"

#include <fmt/format.h>

#include "Canvas/Migration/CountOf.hpp"

namespace tarvo {

std::string CanvasMigrationReport::summary() const {
    std::string text;
    if (canvasesSeeded == 0) {
        text = isDryRun ? "Nothing new to migrate" : "No new canvases migrated";
    } else {
        text = fmt::format("{} {} with {} in {}", isDryRun ? "Would migrate" : "Migrated",
                           countOf(canvasesSeeded, "canvas", "canvases"), countOf(elementsSeeded, "element"),
                           countOf(eventsAppended, "event"));
    }
    if (canvasesAlreadyMigrated > 0) text += fmt::format("; {} already migrated", canvasesAlreadyMigrated);
    if (canvasesRenamed > 0) text += fmt::format("; {} renamed", canvasesRenamed);
    if (sidecarsAdopted > 0) text += "; " + countOf(sidecarsAdopted, "sidecar") + " adopted";
    if (proposalsLeftInSidecars > 0)
        text += "; " + countOf(proposalsLeftInSidecars, "proposal") + " left in sidecars";
    if (!failures.empty()) text += "; " + countOf(failures.size(), "failure");
    if (wasInterrupted) text += "; the run was interrupted and can be resumed";
    return text + ". Engine: " + std::string(description(engine)) + ".";
}

}  // namespace tarvo
