#include "Canvas/Migration/CanvasEngineSelection.hpp"

#include <gtest/gtest.h>

#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Cause = CanvasEngineFallback::Cause;

TEST(CanvasEngineSelectionTests, WhatIsWrittenIsReadAndWhatIsMissingIsTheDefault) {
    const TemporaryDirectory root;
    const CanvasEngineSelectionStore store{root.path()};
    EXPECT_EQ(store.read(workspace).resolved({5}), CanvasEngineSelection::initial());
    const CanvasEngineSelection selection{
        .engine = CanvasStorageEngine::eventLog,
        .reason = CanvasEngineSelection::Reason::chosenByOperator,
        .previousEngine = CanvasStorageEngine::snapshot,
        .changedAtMS = {12},
        .lastFallback = CanvasEngineFallback{Cause::migrationIncomplete, "c", "why", {11}}};
    ASSERT_TRUE(store.write(selection, workspace));
    EXPECT_EQ(store.read(workspace).resolved({5}), selection);
    EXPECT_EQ(store.read(UUID{}).resolved({5}), CanvasEngineSelection::initial());

    auto large = selection;
    large.lastFallback->detail = std::string(CanvasEngineSelection::maxBytes, 'x');
    EXPECT_FALSE(store.write(large, workspace)) << "it could not be read again";
    EXPECT_EQ(store.read(workspace).resolved({5}), selection);
}

TEST(CanvasEngineSelectionTests, AFileThatIsNotUnderstoodStandsForTheSnapshotEngine) {
    const TemporaryDirectory root;
    const CanvasEngineSelectionStore store{root.path()};
    const CanvasMigrationLayout layout(root.path(), workspace);
    ASSERT_TRUE(createDirectories(layout.workspace()));
    const auto path = layout.selection().native();
    const struct {
        const char* text;
        Cause cause;
        std::string detail;
    } cases[] = {
        {"", Cause::selectionFileUnreadable, path + " is no engine selection"},
        {R"({"version":1})", Cause::selectionFileUnreadable, path + " is no engine selection"},
        {R"({"version":3,"engine":{}})", Cause::selectionFileFromFutureBuild,
         path + " is of version 3; this build understands 1"},
    };
    for (const auto& [text, cause, detail] : cases) {
        ASSERT_TRUE(writeFileAtomically(path, text));
        const auto selection = store.read(workspace).resolved({5});
        EXPECT_EQ(selection.engine, CanvasStorageEngine::snapshot);
        EXPECT_EQ(selection.lastFallback, (CanvasEngineFallback{cause, std::nullopt, detail, {5}}));
        EXPECT_EQ(readFile(path, 100), text);
    }
}

TEST(CanvasEngineSelectionTests, AFallbackTellsAPersonWhatBecameOfTheDrawings) {
    const std::pair<CanvasEngineFallback, const char*> cases[] = {
        {{Cause::canvasCouldNotBeLoaded, "c", "line 2", {}},
         "The event log for \"c\" could not be opened, so the workspace was returned to the snapshot store "
         "(<id>.excalidraw + <id>.tarvo.json). The drawing and its history are still on disk. Reason: line "
         "2"},
        {{Cause::canvasCouldNotBeLoaded, std::nullopt, "line 2", {}},
         "The event log for this workspace could not be opened, so the workspace was returned to the "
         "snapshot "
         "store (<id>.excalidraw + <id>.tarvo.json). The drawing and its history are still on disk. Reason: "
         "line 2"},
        {{Cause::migrationIncomplete, "c", "d", {}},
         "The move of \"c\" to the event log could not be completed, so the workspace stays as it was; the "
         "move can "
         "be run again. Reason: d"},
        {{Cause::selectionFileUnreadable, std::nullopt, "d", {}},
         "The canvas engine selection for this workspace could not be read. It has been left untouched and "
         "the "
         "snapshot store (<id>.excalidraw + <id>.tarvo.json) is being used. Reason: d"},
        {{Cause::selectionFileFromFutureBuild, std::nullopt, "d", {}},
         "The canvas engine selection for this workspace was written by a newer build. It has been left "
         "untouched "
         "and the snapshot store (<id>.excalidraw + <id>.tarvo.json) is being used. Reason: d"},
    };
    for (const auto& [fallback, message] : cases) EXPECT_EQ(fallback.message(), message);
}

}  // namespace
}  // namespace tarvo
