#include "Canvas/Migration/CanvasEngineFallback.hpp"

#include "Canvas/Migration/CanvasStorageEngine.hpp"

namespace tarvo {
namespace {

std::string selectionMessage(std::string_view trouble) {
    return "The canvas engine selection for this workspace " + std::string(trouble) +
           ". It has been left untouched and the " + std::string(description(CanvasStorageEngine::snapshot)) +
           " is being used.";
}

}  // namespace

std::string CanvasEngineFallback::message() const {
    const auto subject = canvasID ? "\"" + *canvasID + "\"" : std::string("this workspace");
    const auto because = " Reason: " + detail;
    switch (cause) {
        case Cause::canvasCouldNotBeLoaded:
            return "The event log for " + subject +
                   " could not be opened, so the workspace was returned to the " +
                   std::string(description(CanvasStorageEngine::snapshot)) +
                   ". The drawing and its history are still on disk." + because;
        case Cause::migrationIncomplete:
            return "The move of " + subject +
                   " to the event log could not be completed, so the workspace stays as it was; the move can "
                   "be run again." +
                   because;
        case Cause::selectionFileUnreadable:
            return selectionMessage("could not be read") + because;
        case Cause::selectionFileFromFutureBuild:
            return selectionMessage("was written by a newer build") + because;
    }
    return detail;
}

}  // namespace tarvo
