#include "TarvoHost/CanvasSurvey.hpp"

#include <utility>

#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasPortableDocument.hpp"
#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/Events/CanvasEventLog.hpp"

namespace tarvo {

CanvasSurvey CanvasSurvey::of(const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
    CanvasSurvey survey;
    survey.canvas = canvas;
    if (auto sidecar = catalogue.files().loadSidecar(canvas.token, canvas.name.workspaceID)) {
        survey.proposals = std::move(sidecar->proposals);
        survey.activity = std::move(sidecar->activity);
        if (canvas.engine == CanvasStorageEngine::snapshot) {
            survey.projection.upToSeq = sidecar->revision;
            survey.projection.defaultRole = sidecar->defaultRole;
            survey.projection.grants.edit() = std::move(sidecar->grants);
        }
    }
    if (canvas.engine == CanvasStorageEngine::snapshot) {
        survey.readSnapshot(catalogue);
    } else {
        survey.readLog(catalogue);
        if (survey.projection.upToSeq == 0) survey.readSceneInstead();
    }
    survey.tellSidecar(catalogue);
    if (canvas.isRestoreUnfinished && survey.condition != CanvasCondition::unreadable)
        survey.condition = CanvasCondition::restoreUnfinished;
    return survey;
}

/// What else is wrong is told first.
void CanvasSurvey::tellSidecar(const CanvasCatalogue& catalogue) {
    const auto fault = catalogue.files().sidecarFault(canvas.token, canvas.name.workspaceID);
    const bool isElseSound =
        canvas.engine == CanvasStorageEngine::snapshot
            ? condition != CanvasCondition::unreadable
            : condition == CanvasCondition::clean || condition == CanvasCondition::tornTail;
    if (!fault || !isElseSound) return;
    condition = CanvasCondition::sidecarUnreadable;
    trouble = catalogue.files().sidecarURL(canvas.token, canvas.name.workspaceID)->native() +
              " cannot be read: " + *fault + ". What that alone tells is missing here";
}

void CanvasSurvey::readSnapshot(const CanvasCatalogue& catalogue) {
    const auto log = *CanvasEventLog::url(catalogue.root(), canvas.token, canvas.name.workspaceID);
    condition = fileExists(log) ? CanvasCondition::logUnused : CanvasCondition::noLog;
    projection.title = canvas.name.title;
    if (auto document = CanvasFileStore::readScene(canvas.scene)) {
        projection.elements = std::move(document->elements);
    } else {
        condition = CanvasCondition::unreadable;
        trouble = std::move(document).error();
    }
}

void CanvasSurvey::readLog(const CanvasCatalogue& catalogue) {
    auto history = CanvasHistory::read({catalogue.root()}, canvas.token, canvas.name.workspaceID,
                                       [](CanvasEvent&&, std::size_t) {});
    if (!history) {
        condition = CanvasCondition::unreadable;
        trouble = history.error().message();
        return;
    }
    projection = std::move(history->projection);
    if (const auto* stopped = history->outcome.stop()) {
        condition = CanvasCondition::stopped;
        stop = *stopped;
    } else if (projection.upToSeq == 0) {
        condition = CanvasCondition::noLog;
    } else if (const auto* tear = std::get_if<CanvasEventLogOutcome::TrailingTear>(&history->outcome.value)) {
        condition = CanvasCondition::tornTail;
        tornBytes = tear->tornBytes;
    }
}

void CanvasSurvey::readSceneInstead() {
    auto document = CanvasPortableDocument::present(canvas.scene);
    if (!document || document->elements.empty()) return;
    projection.elements = std::move(document->elements);
    isFromScene = true;
}

std::string CanvasSurvey::sceneNotice() const {
    return "the event log tells nothing of " + quotedCanvasID(canvas.name.title) +
           ": these are the elements of its scene file, " + canvas.scene.native() +
           "; tarvo canvas verify says what to do";
}

std::string CanvasSurvey::words(CanvasCondition condition, CanvasStorageEngine engine,
                                std::uint64_t tornBytes) {
    switch (condition) {
        case CanvasCondition::clean:
            return "clean";
        case CanvasCondition::tornTail:
            return "torn tail of " + std::to_string(tornBytes) + " bytes";
        case CanvasCondition::stopped:
            return "stopped: needs recover";
        case CanvasCondition::noLog:
            return engine == CanvasStorageEngine::eventLog ? "no log: needs migrate" : "no log";
        case CanvasCondition::moveUnfinished:
            return "move interrupted: needs migrate";
        case CanvasCondition::logUnused:
            return "log not in use";
        case CanvasCondition::sidecarUnreadable:
            return "sidecar cannot be read: see verify";
        case CanvasCondition::readOnly:
            return "cannot be written";
        case CanvasCondition::restoreUnfinished:
            return "restore cut short: needs restore";
        case CanvasCondition::unreadable:
            return "cannot be read: see verify";
    }
    return {};
}

CanvasSurveyListing CanvasSurvey::listing() const {
    const auto& [id, title, workspaceID, workspaceName] = canvas.name;
    return {id,
            title,
            workspaceID,
            workspaceName,
            canvas.engine,
            projection.upToSeq,
            static_cast<std::int64_t>(projection.liveElements().size()),
            condition,
            words(condition, canvas.engine, tornBytes),
            trouble};
}

Result<CanvasDocument, std::string> CanvasSurvey::scene() const {
    if (condition == CanvasCondition::unreadable && !isFromScene) return failure(trouble);
    auto document = CanvasPortableDocument::present(canvas.scene);
    if (!document)
        return failure(canvas.scene.native() +
                       " cannot be read as a scene, and only it holds the view and the images");
    document->elements = projection.elements;
    return *std::move(document);
}

}  // namespace tarvo
