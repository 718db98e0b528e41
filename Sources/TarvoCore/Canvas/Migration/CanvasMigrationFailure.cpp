#include "Canvas/Migration/CanvasMigrationFailure.hpp"

#include <fmt/format.h>

#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

std::string CanvasMigrationFailure::Reason::description() const {
    return std::visit(
        overloaded{
            [](const NormalizedNameTaken& name) {
                return "the normalised name \"" + name.token + "\" already belongs to another canvas";
            },
            [](const RenameFailed& scene) {
                return scene.path + " could not be renamed to its normalised name";
            },
            [](const SceneUnreadable& scene) {
                return scene.path + " could not be read as an Excalidraw scene";
            },
            [](const DuplicateElementIDs& duplicates) {
                return fmt::format("the scene contains {} duplicated element id(s): {}",
                                   duplicates.ids.size(), fmt::join(duplicates.ids, ", "));
            },
            [](const LogStopped& log) {
                return "the event log cannot be opened past its last verified revision: " + log.detail;
            },
            [](const AppendFailed& append) { return "an event could not be appended: " + append.detail; },
            [](const DerivationRefused& derivation) {
                return "the portable scene was not rewritten: " + derivation.detail;
            },
            [](const BackupFailed& backup) {
                return "the pre-migration backup could not be completed: " + backup.detail;
            },
            [](const StateRefused& state) {
                return "migration state on disk cannot be used by this build: " + state.detail;
            },
            [](const RestoreFailed& restore) {
                return "the backup could not be restored: " + restore.detail;
            },
            [](const RestoreUnfinished& restore) { return CanvasRestoreMark::words(restore.workspaceID); },
            [](const UnusableIdentifier&) {
                return std::string("the filename cannot be expressed as a canvas identifier");
            },
            [](const BackupMissing&) { return std::string("there is no pre-migration backup to restore"); }},
        value);
}

std::string CanvasMigrationFailure::Reason::detail() const {
    const auto* scene = std::get_if<SceneUnreadable>(&value);
    return scene != nullptr ? scene->detail : "";
}

std::string CanvasMigrationFailure::description() const {
    return canvasID ? quotedCanvasID(*canvasID) + ": " + reason.description() : reason.description();
}

}  // namespace tarvo
