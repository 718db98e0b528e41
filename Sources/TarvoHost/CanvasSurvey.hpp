#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasActivityEntry.hpp"
#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasProposal.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/CanvasCatalogue.hpp"
#include "TarvoHost/CanvasCondition.hpp"

namespace tarvo {

/// A line of the list of canvases.
struct CanvasSurveyListing {
    std::string id;
    std::string title;
    UUID workspaceID;
    std::string workspaceName;
    CanvasStorageEngine engine = CanvasStorageEngine::snapshot;
    std::int64_t revision = 0;
    /// Those that are not deleted.
    std::int64_t elementCount = 0;
    CanvasCondition condition = CanvasCondition::clean;
    /// The condition in a person's words, short.
    std::string state;
    /// The same at length; empty when there is nothing to tell.
    std::string trouble{};
};
template <>
inline constexpr auto wire<CanvasSurveyListing> = record(
    required("id", &CanvasSurveyListing::id), required("title", &CanvasSurveyListing::title),
    required("workspaceID", &CanvasSurveyListing::workspaceID),
    required("workspaceName", &CanvasSurveyListing::workspaceName),
    required("engine", &CanvasSurveyListing::engine), required("revision", &CanvasSurveyListing::revision),
    required("elementCount", &CanvasSurveyListing::elementCount),
    required("condition", &CanvasSurveyListing::condition), required("state", &CanvasSurveyListing::state),
    absentWhenEmpty("trouble", &CanvasSurveyListing::trouble));

/// One canvas of a stopped host, as its files tell. Taking it changes no file.
struct CanvasSurvey {
    CanvasOnDisk canvas;
    CanvasCondition condition = CanvasCondition::clean;
    std::uint64_t tornBytes = 0;
    /// Of a log that stopped.
    std::optional<CanvasEventLogStop> stop;
    /// Why it, or its sidecar, cannot be read.
    std::string trouble;
    /// Of a log that stopped what could be verified; on the snapshot engine what scene and sidecar hold.
    CanvasProjection projection;
    /// The log tells nothing of the canvas, and the elements are those of the scene file: the copy that is
    /// left, or one that has yet to move to the event log.
    bool isFromScene = false;
    std::vector<CanvasProposal> proposals;
    /// What was done and why, oldest first, as far as the sidecar keeps it.
    std::vector<CanvasActivityEntry> activity;

    [[nodiscard]] static CanvasSurvey of(const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas);

    /// The condition of a canvas on that engine, short; the bytes are those of a torn tail.
    [[nodiscard]] static std::string words(CanvasCondition condition, CanvasStorageEngine engine,
                                           std::uint64_t tornBytes = 0);
    /// What a person must know who is handed the elements of the scene file; a line without a full stop.
    [[nodiscard]] std::string sceneNotice() const;
    [[nodiscard]] CanvasSurveyListing listing() const;
    /// The drawing with the view state and the image files that its scene file has; those of a fresh one when
    /// it has none. The error is a line for a person.
    [[nodiscard]] Result<CanvasDocument, std::string> scene() const;

  private:
    void readSnapshot(const CanvasCatalogue& catalogue);
    void readLog(const CanvasCatalogue& catalogue);
    void tellSidecar(const CanvasCatalogue& catalogue);
    void readSceneInstead();
};

}  // namespace tarvo
