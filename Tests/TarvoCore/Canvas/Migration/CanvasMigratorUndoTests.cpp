#include "MigrationGround.hpp"

namespace tarvo {
namespace {

using Failure = CanvasMigrationFailure;
using Journal = CanvasMigrationJournal;
using Payload = CanvasEventPayload;

class CanvasMigratorUndoTests : public ::testing::Test, protected MigrationGround {
  protected:
    void SetUp() override {
        save(original);
        save(record("d", {}));
        scene_ = content("c.excalidraw");
        sidecar_ = content("c.tarvo.json");
        ASSERT_EQ(run().failures, std::vector<Failure>{});
    }
    std::vector<Failure::Case> reasons(const std::vector<Failure>& failures) const {
        std::vector<Failure::Case> found;
        for (const auto& failure : failures) found.push_back(failure.reason.value);
        return found;
    }

    const CanvasRecord original = record("c", {element("a"), element("b")});
    std::string scene_;
    std::string sidecar_;
};

TEST_F(CanvasMigratorUndoTests, ARollbackBringsWhatTheLogsSayIntoScenesAndSidecars) {
    edit("c", Payload::ElementsCreated{{element("new")}});
    edit("c", Payload::MetadataChanged{"Renamed", CanvasRole::commenter});
    edit("c", Payload::RoleAssigned{"ada", CanvasRole::editor});
    // A scene that was derived long ago.
    write("c.excalidraw", scene_);
    const auto log = content("c.events.jsonl");
    clock.advance(1000);
    const auto report = rollBack();
    EXPECT_EQ(report.failures, std::vector<Failure>{});
    EXPECT_EQ(report.summary(),
              "Rolled back to the snapshot store (<id>.excalidraw + <id>.tarvo.json): 2 scenes "
              "written, 0 sidecars created and 2 refreshed. Event history was kept, not deleted.");
    auto expected = original;
    expected.document.elements.push_back(element("new"));
    expected.sidecar.title = "Renamed";
    expected.sidecar.defaultRole = CanvasRole::commenter;
    expected.sidecar.grants["ada"] = CanvasRole::editor;
    expected.sidecar.updatedAtMS = clock.now() - 1000;
    EXPECT_EQ(loaded("c"), expected) << "the revision does not go back either";
    EXPECT_EQ(content("c.events.jsonl"), log);
    EXPECT_EQ(selection().engine, CanvasStorageEngine::snapshot);
    EXPECT_EQ(selection().reason, CanvasEngineSelection::Reason::rolledBack);
    EXPECT_EQ(selection().previousEngine, CanvasStorageEngine::eventLog);
    EXPECT_EQ(journal().phase, Journal::Phase::rolledBack);

    const auto before = tree();
    EXPECT_EQ(rollBack().summary(), "Nothing to roll back.");
    EXPECT_EQ(tree(), before);
}

TEST_F(CanvasMigratorUndoTests, AWorkspaceCanMoveToAndFro) {
    edit("c", Payload::MetadataChanged{"Renamed", std::nullopt});
    ASSERT_TRUE(rollBack().didRollBack);
    auto again = original;
    again.document.elements.push_back(element("x"));
    save(again);
    // The very snapshot of the first migration, whose keys the log has seen.
    save(original);
    const auto backedUp = content("c.excalidraw");
    const auto report = run();
    EXPECT_EQ(report.failures, std::vector<Failure>{});
    EXPECT_EQ(report.eventsAppended, 1U);
    EXPECT_EQ(projection("c").title, original.sidecar.title);
    EXPECT_EQ(events("c").front().id.seq, 1) << "history goes on";
    EXPECT_TRUE(report.backupWasCreatedByThisRun);
    EXPECT_EQ(content(".migration/backup/c.excalidraw"), backedUp);
    EXPECT_EQ(content(".migration/superseded-1/backup/c.excalidraw"), scene_) << "the first migration's";
}

TEST_F(CanvasMigratorUndoTests, ARollbackOfAnAbortedMigrationTouchesNoScene) {
    MigrationGround ground;
    ground.save(record("c", {element("a"), element("b")}));
    (void)ground.run(true, [](const CanvasMigrationCheckpoint& at) { return at.eventIndex == 1; });
    auto newer = record("c", {element("newer")});
    ground.save(newer);
    const auto report = ground.rollBack();
    EXPECT_TRUE(report.didRollBack);
    EXPECT_EQ(report.canvasesMaterialised, 0U);
    EXPECT_EQ(ground.loaded("c"), newer);
    EXPECT_EQ(ground.journal().phase, Journal::Phase::rolledBack);
    EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::snapshot);
}

TEST_F(CanvasMigratorUndoTests, ARollbackWritesOverNothingThatItCannotRead) {
    edit("c", Payload::ElementsCreated{{element("new")}});
    const auto stoppedScene = content("c.excalidraw");
    write("c.events.jsonl", content("c.events.jsonl") + "{}\n");
    write("d.excalidraw", "{");
    write("d.tarvo.json", "[");
    const auto report = rollBack();
    ASSERT_EQ(report.failures.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<Failure::LogStopped>(report.failures[0].reason.value));
    EXPECT_EQ(report.failures[1].description(), "\"d\": " + (directory / "d.excalidraw").native() +
                                                    " could not be read as an Excalidraw scene");
    EXPECT_NE(report.failures[1].reason.detail(), "");
    EXPECT_TRUE(report.didRollBack) << "both are as good as they can be made";
    EXPECT_EQ(content("c.excalidraw"), stoppedScene) << "derived from no less than what can be verified";
    EXPECT_EQ(content("d.excalidraw"), "{");
    EXPECT_EQ(content("d.tarvo.json"), "[");

    // Without its scene, the canvas is made of what can be verified; a sidecar nobody can read makes room.
    MigrationGround ground;
    ground.save(original);
    (void)ground.run();
    ground.write("c.events.jsonl", ground.content("c.events.jsonl") + "{}\n");
    ground.write("c.tarvo.json", "[");
    std::filesystem::remove(ground.directory / "c.excalidraw");
    EXPECT_EQ(ground.rollBack().sidecarsCreated, 1U);
    EXPECT_EQ(ground.loaded("c").document.elements, original.document.elements);
    EXPECT_EQ(ground.loaded("c").sidecar.grants, original.sidecar.grants);
    EXPECT_EQ(ground.content(".migration/superseded-1/c.tarvo.json"), "[");
}

TEST_F(CanvasMigratorUndoTests, AHostThatCannotOpenALogGetsTheSnapshotEngineWhateverElseFails) {
    write("c.events.jsonl", "torn\n");
    write(".migration/journal.json", "{");
    const CanvasEngineFallback fallback{CanvasEngineFallback::Cause::canvasCouldNotBeLoaded, "c", "line 1",
                                        clock.now()};
    EXPECT_FALSE(rollBack().didRollBack) << "a person can see to the journal first";
    const auto report = rollBack(fallback);
    EXPECT_TRUE(report.didRollBack);
    EXPECT_EQ(report.failures.size(), 2U);
    EXPECT_EQ(content(".migration/journal.json"), "{");
    EXPECT_EQ(selection().reason, CanvasEngineSelection::Reason::fellBackAfterLoadFailure);
    EXPECT_EQ(selection().lastFallback, fallback);
    EXPECT_EQ(content("c.excalidraw"), scene_);
}

TEST_F(CanvasMigratorUndoTests, ARestoreBringsTheFilesBackAndSetsAsideWhatWasThere) {
    edit("c", Payload::ElementsCreated{{element("new")}});
    write("c.events.quarantine-1.jsonl", "tail");
    write("archive/c.events-1-2.jsonl", "old");
    write("archive/other.events-1-2.jsonl", "of nobody here");
    save(record("later", {element("l")}));
    std::filesystem::rename(directory / "later.excalidraw", directory / "later.kept");
    edit("later", Payload::ElementsCreated{{element("live")}});
    const auto log = content("c.events.jsonl");
    const auto scene = content("c.excalidraw");

    const auto report = restore();
    EXPECT_EQ(report.failures, std::vector<Failure>{});
    EXPECT_TRUE(report.didRestore);
    EXPECT_EQ(report.filesRestored, 4U);
    EXPECT_EQ(report.filesSetAside, 8U);
    EXPECT_EQ(report.summary(), "Restored 4 files from the backup. 8 files set aside rather than deleted.");
    EXPECT_EQ(content("c.excalidraw"), scene_);
    EXPECT_EQ(content("c.tarvo.json"), sidecar_);
    EXPECT_FALSE(exists("c.events.jsonl"));
    EXPECT_FALSE(exists("d.events.jsonl"));
    EXPECT_EQ(content(".migration/superseded-1/c.events.jsonl"), log);
    EXPECT_EQ(content(".migration/superseded-1/c.excalidraw"), scene);
    EXPECT_EQ(content(".migration/superseded-1/archive/c.events-1-2.jsonl"), "old");
    EXPECT_TRUE(exists("archive/other.events-1-2.jsonl"));
    EXPECT_EQ(ids(loaded("later").document.elements), std::vector<std::string>{"live"}) << "it came later";
    EXPECT_EQ(selection().engine, CanvasStorageEngine::snapshot);
    EXPECT_EQ(journal().phase, Journal::Phase::rolledBack);

    const auto again = run();
    EXPECT_EQ(again.failures, std::vector<Failure>{});
    EXPECT_EQ(again.canvasesSeeded, 3U);
    EXPECT_EQ(events("c").size(), 4U) << "from a clean start";
}

TEST_F(CanvasMigratorUndoTests, ARestoreKnowsTheSceneThatTheMigrationRenamed) {
    MigrationGround ground;
    const std::string text = R"({"type":"excalidraw","elements":[]})";
    ground.write("My Plan.excalidraw", text);
    (void)ground.run();
    EXPECT_TRUE(ground.restore().didRestore);
    EXPECT_EQ(ground.content("My Plan.excalidraw"), text);
    EXPECT_FALSE(ground.exists("My-Plan.excalidraw")) << "else the name would be taken";
}

TEST_F(CanvasMigratorUndoTests, ARestoredSceneIsNotOverwrittenByTheOlderLogThatComesWithIt) {
    MigrationGround ground;
    ground.save(MigrationGround::record("plan", {MigrationGround::element("one")}));
    ASSERT_TRUE(ground.run().failures.empty());
    ASSERT_TRUE(ground.rollBack().didRollBack);
    ground.save(
        MigrationGround::record("plan", {MigrationGround::element("one"), MigrationGround::element("five")}));
    const auto scene = ground.content("plan.excalidraw");
    ASSERT_TRUE(ground.run().failures.empty());
    ASSERT_TRUE(ground.restore().didRestore);
    EXPECT_EQ(ground.content("plan.excalidraw"), scene);
}

TEST_F(CanvasMigratorUndoTests, ABackupThatIsNotWholeIsNotRestored) {
    MigrationGround fresh;
    const auto nothing = fresh.restore();
    EXPECT_EQ(reasons(nothing.failures), std::vector<Failure::Case>{Failure::BackupMissing{}});
    EXPECT_EQ(nothing.summary(), "Nothing was restored. 1 failure.");

    for (const bool isThere : {true, false}) {
        if (isThere) {
            write(".migration/backup/d.excalidraw", "shorter");
        } else {
            std::filesystem::remove(directory / ".migration/backup/d.excalidraw");
        }
        const auto before = content("c.events.jsonl");
        const auto report = restore();
        EXPECT_EQ(reasons(report.failures),
                  std::vector<Failure::Case>{Failure::RestoreFailed{
                      (directory / ".migration/backup/d.excalidraw").native() + " could not be restored"}});
        EXPECT_FALSE(report.didRestore);
        EXPECT_EQ(report.filesSetAside, 0U);
        EXPECT_EQ(content("c.events.jsonl"), before);
        EXPECT_EQ(selection().engine, CanvasStorageEngine::eventLog);
        EXPECT_FALSE(exists(".migration/restoring")) << "nothing was moved";
    }
}

TEST_F(CanvasMigratorUndoTests, WhateverStandsForTheMarkOfARestoreKeepsTheWorkspaceUntilTheRestoreHasEnded) {
    std::filesystem::create_directories(directory / ".migration/restoring/x");
    const auto unfinished = std::vector<Failure::Case>{Failure::RestoreUnfinished{workspace}};
    EXPECT_EQ(reasons(run().failures), unfinished);
    EXPECT_EQ(reasons(rollBack().failures), unfinished);
    EXPECT_NE(run().failures.front().description().find("tarvo canvas restore " + workspace.text()),
              std::string::npos);
    // Nor does one go on that could not take it away again.
    const auto blocked = restore();
    EXPECT_FALSE(blocked.didRestore);
    EXPECT_EQ(blocked.filesSetAside, 0U);
    std::filesystem::remove_all(directory / ".migration/restoring");
    write(".migration/restoring", "?");
    EXPECT_TRUE(restore().didRestore);
    EXPECT_EQ(content("c.excalidraw"), scene_);
    EXPECT_EQ(run().failures, std::vector<Failure>{});
}

}  // namespace
}  // namespace tarvo
