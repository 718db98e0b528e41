#include "Canvas/Migration/CanvasMigrationPlanner.hpp"
#include "MigrationGround.hpp"

namespace tarvo {
namespace {

using Failure = CanvasMigrationFailure;
using Journal = CanvasMigrationJournal;

class CanvasMigratorRunTests : public ::testing::Test, protected MigrationGround {
  protected:
    static std::vector<std::string> reasons(const CanvasMigrationReport& report) {
        std::vector<std::string> texts;
        for (const auto& failure : report.failures) texts.push_back(failure.description());
        return texts;
    }
    /// The canvas's log says all that the record said, and the scene beside it still does.
    void expectMigrated(const CanvasRecord& canvas) const {
        const auto& id = canvas.sidecar.id;
        const auto projection = this->projection(id);
        EXPECT_EQ(projection.elements, canvas.document.elements) << id;
        EXPECT_EQ(projection.title, canvas.sidecar.title);
        EXPECT_EQ(projection.defaultRole, canvas.sidecar.defaultRole);
        EXPECT_EQ(*projection.grants, canvas.sidecar.grants);
        EXPECT_TRUE(projection.anomalies.empty());
        EXPECT_EQ(loaded(id), canvas);
    }
};

TEST_F(CanvasMigratorRunTests, ARunMovesEverythingAndASecondOneFindsNothingToDo) {
    auto first = record("My Plan!", {element("a", 0.1), element("b"), element("c")});
    auto gone = element("gone");
    gone.isDeleted = true;
    first.document.elements.push_back(gone);
    CanvasProposal proposal;
    proposal.id = "p";
    proposal.envelope.operation = {CanvasOperation::DeleteElements{{"a"}}};
    proposal.envelope.actor = {"ada", CanvasActorKind::agent, "Ada"};
    proposal.envelope.reason = "Not needed";
    first.sidecar.proposals = {proposal};
    first.sidecar.defaultRole = CanvasRole::commenter;
    const auto second = record("empty", {});
    save(first);
    save(second);

    const auto report = run();
    EXPECT_EQ(report.failures, std::vector<Failure>{});
    EXPECT_EQ(report.canvasesSeeded, 2U);
    EXPECT_EQ(report.elementsSeeded, 4U);
    EXPECT_EQ(report.proposalsLeftInSidecars, 1U);
    EXPECT_TRUE(report.backupWasCreatedByThisRun);
    EXPECT_EQ(report.backupFileCount, 4U);
    EXPECT_EQ(report.engine, CanvasStorageEngine::eventLog);
    EXPECT_EQ(
        report.summary(),
        "Migrated 2 canvases with 4 elements in 7 events; 1 proposal left in sidecars. Engine: event log "
        "(<id>.events.jsonl, scene derived).");
    expectMigrated(first);
    expectMigrated(second);
    for (const auto& event : events("My Plan!")) {
        EXPECT_EQ(event.actor.id, "tarvo.canvas-migrator");
        EXPECT_EQ(event.provenance, CanvasProvenance{CanvasProvenance::Migrated{"canvas.snapshot-store"}});
        EXPECT_EQ(event.canvasID, "My Plan!");
    }
    const CanvasEngineSelection expected{.engine = CanvasStorageEngine::eventLog,
                                         .reason = CanvasEngineSelection::Reason::migrationCompleted,
                                         .previousEngine = CanvasStorageEngine::snapshot,
                                         .changedAtMS = clock.now(),
                                         .lastFallback = {}};
    EXPECT_EQ(selection(), expected);
    EXPECT_EQ(journal().phase, Journal::Phase::completed);
    const auto entry = journal().entries.at("My-Plan");
    EXPECT_EQ(entry.state, Journal::EntryState{Journal::Seeded{}});
    EXPECT_EQ(entry.eventCount, entry.lastSeq);
    EXPECT_EQ(entry.proposalsLeftInSidecar, 1);

    auto before = tree();
    const auto again = run();
    EXPECT_EQ(again.canvasesAlreadyMigrated, 2U);
    EXPECT_EQ(again.summary(),
              "No new canvases migrated; 2 already migrated. Engine: event log "
              "(<id>.events.jsonl, scene derived).");
    auto after = tree();
    EXPECT_EQ(after, before) << "the clock stands still: not even the journal differs";
}

TEST_F(CanvasMigratorRunTests, ADryRunForetellsTheRunAndChangesNoByte) {
    save(record("one", {element("a"), element("b")}));
    write("My Drawing.excalidraw", R"({"type":"excalidraw","elements":[{"id":"x","type":"text"}]})");
    write("torn.excalidraw", "{");
    std::filesystem::create_directory_symlink(directory, directory / "loop");
    std::filesystem::create_symlink("one.excalidraw", directory / "link.excalidraw");
    const auto before = tree();
    auto foretold = run(false);
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(foretold.canvasesSeeded, 2U);
    EXPECT_EQ(foretold.canvasesRenamed, 1U);
    EXPECT_EQ(foretold.sidecarsAdopted, 1U);
    EXPECT_EQ(reasons(foretold),
              std::vector<std::string>{"\"torn\": " + (directory / "torn.excalidraw").native() +
                                       " could not be read as an Excalidraw scene"});
    const auto done = run();
    foretold.isDryRun = false;
    foretold.backupPath = done.backupPath;
    foretold.backupFileCount = 4;
    foretold.backupWasCreatedByThisRun = true;
    EXPECT_EQ(done, foretold);
    EXPECT_EQ(content(".migration/backup/My Drawing.excalidraw"), before.at("My Drawing.excalidraw"));
    EXPECT_EQ(*projection("My-Drawing").grants,
              (std::map<std::string, CanvasRole>{{person.id, CanvasRole::owner}}));

    TemporaryDirectory nothing;
    CanvasFileStore store(nothing.path());
    EXPECT_EQ(CanvasMigrator(store, clock, person).run(workspace, false).summary(),
              "Nothing new to migrate. Engine: snapshot store (<id>.excalidraw + <id>.tarvo.json).");
    EXPECT_TRUE(std::filesystem::is_empty(nothing.path()));
}

TEST_F(CanvasMigratorRunTests, WhateverCannotBeMigratedKeepsTheWorkspaceWhereItIs) {
    save(record("good", {element("a")}));
    write("twice.excalidraw",
          R"({"type":"excalidraw","elements":[{"id":"e","type":"text"},{"id":"e","type":"line"}]})");
    write("a b.excalidraw", R"({"type":"excalidraw"})");
    write("a-b.excalidraw", R"({"type":"excalidraw"})");
    write("日本.excalidraw", R"({"type":"excalidraw"})");
    write("large.excalidraw", std::string(CanvasFileStore::maxSceneBytes + 1, ' '));
    write("library.excalidraw", R"({"type":"excalidrawlib"})");
    write("stopped.excalidraw", R"({"type":"excalidraw"})");
    write("stopped.events.jsonl", "not an event\n");
    write(".hidden.excalidraw", "{");
    const std::string longName(200, 'x');
    write(longName + ".excalidraw", R"({"type":"excalidraw"})");
    const auto report = run();
    EXPECT_EQ(report.canvasesSeeded, 2U) << "good and a-b";
    std::string details;
    for (const auto& each : report.failures) details += each.reason.detail() + ";";
    EXPECT_EQ(details, ";;;cannot read " + (directory / "large.excalidraw").native() +
                           ": File too large;not an Excalidraw file: its type is \"excalidrawlib\";;;");
    const auto path = [&](const char* name) { return (directory / name).native(); };
    EXPECT_EQ(
        reasons(report),
        (std::vector<std::string>{
            R"("a b": the normalised name "a-b" already belongs to another canvas)",
            "\"" + longName.substr(0, 128) + "…\": the filename cannot be expressed as a canvas identifier",
            R"("日本": the filename cannot be expressed as a canvas identifier)",
            "\"large\": " + path("large.excalidraw") + " could not be read as an Excalidraw scene",
            "\"library\": " + path("library.excalidraw") + " could not be read as an Excalidraw scene",
            "\"stopped\": the event log cannot be opened past its last verified revision: canvas event log "
            "stopped at no verified event after 0 event(s): line 1 is not a decodable canvas event. "
            "Recovery: quarantine everything from byte 0 to end-of-file; the canvas then opens at an empty "
            "log",
            R"("twice": the scene contains 1 duplicated element id(s): e)"}));
    EXPECT_EQ(content("stopped.events.jsonl"), "not an event\n") << "not repaired here";
    EXPECT_EQ(selection().engine, CanvasStorageEngine::snapshot);
    EXPECT_EQ(selection().lastFallback->cause, CanvasEngineFallback::Cause::migrationIncomplete);
    EXPECT_EQ(selection().lastFallback->canvasID, "a b");
    EXPECT_EQ(journal().phase, Journal::Phase::seeding);
    EXPECT_TRUE(std::holds_alternative<Journal::Failed>(journal().entries.at("twice").state));

    for (const auto* name : {"a b", "日本", "large", "library", "stopped", "twice", longName.c_str()})
        std::filesystem::remove(directory / (std::string(name) + ".excalidraw"));
    const auto again = run();
    EXPECT_EQ(reasons(again), std::vector<std::string>{});
    EXPECT_EQ(again.canvasesAlreadyMigrated, 2U);
    EXPECT_EQ(selection().engine, CanvasStorageEngine::eventLog);
    EXPECT_EQ(selection().lastFallback, std::nullopt);
}

TEST_F(CanvasMigratorRunTests, AnInterruptionBetweenAnyTwoEventsLosesAndDoublesNothing) {
    auto canvas = record("c", {element("a"), element("b")});
    canvas.document.elements.push_back([] {
        auto large = element("large");
        large.text = std::string(CanvasMigrationPlanner::eventByteBudget, 'x');
        return large;
    }());
    save(canvas);
    save(record("d", {element("z")}));
    std::vector<std::size_t> planned;
    bool isDone = false;
    for (int runs = 0; !isDone; ++runs) {
        ASSERT_LT(runs, 20);
        // One event a run.
        std::size_t asked = 0;
        std::optional<CanvasMigrationCheckpoint> stoppedAt;
        const auto scene = content("c.excalidraw");
        const auto report = run(true, [&](const CanvasMigrationCheckpoint& checkpoint) {
            if (++asked == 2) stoppedAt = checkpoint;
            return asked == 2;
        });
        EXPECT_EQ(reasons(report), std::vector<std::string>{});
        EXPECT_EQ(report.wasInterrupted, stoppedAt.has_value());
        isDone = !report.wasInterrupted;
        if (isDone) break;
        planned.push_back(stoppedAt->plannedEventCount);
        EXPECT_NE(report.summary().find("; the run was interrupted and can be resumed"), std::string::npos);
        EXPECT_EQ(selection(), CanvasEngineSelection::initial());
        if (stoppedAt->canvasID == "c") {
            EXPECT_EQ(journal().entries.at("c").state, Journal::EntryState{Journal::Claimed{}});
            EXPECT_EQ(content("c.excalidraw"), scene) << "never derived from a part";
        }
    }
    EXPECT_EQ(planned, (std::vector<std::size_t>{5, 4, 3, 2, 4, 4, 3, 2})) << "each run plans the rest";
    expectMigrated(canvas);
    expectMigrated(record("d", {element("z")}));
    EXPECT_EQ(events("c").size(), 5U);
    EXPECT_EQ(journal().entries.at("c").eventCount, 5);
}

TEST_F(CanvasMigratorRunTests, ASceneThatChangedAfterAnAbortedRunIsMigratedAsItIsNow) {
    struct Case {
        const char* change;
        std::vector<CanvasElement> now;
        bool keepsLog;
    };
    const Case cases[] = {
        {"changed, deleted and added", {element("a", 5), element("c"), element("d")}, true},
        {"put behind another", {element("b"), element("a"), element("c")}, false},
        {"added between", {element("a"), element("new"), element("b"), element("c")}, false},
    };
    for (const auto& [change, now, keepsLog] : cases) {
        SCOPED_TRACE(change);
        MigrationGround ground;
        ground.save(record("c", {element("a"), element("b"), element("c")}));
        const auto aborted = ground.run(
            true, [](const CanvasMigrationCheckpoint& checkpoint) { return checkpoint.eventIndex == 2; });
        EXPECT_TRUE(aborted.wasInterrupted);
        const auto log = ground.content("c.events.jsonl");

        auto changed = record("c", now);
        changed.sidecar.title = "Other";
        changed.sidecar.grants.erase("ada");
        ground.save(changed);
        EXPECT_EQ(ground.run().failures, std::vector<Failure>{});
        const auto projection = ground.projection("c");
        std::vector<std::string> live;
        for (const auto* element : projection.liveElements()) live.push_back(element->id);
        EXPECT_EQ(live, ids(changed.document.elements)) << "in the same order";
        EXPECT_EQ(projection.elements[0], now[0]);
        EXPECT_EQ(projection.title, "Other");
        EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::eventLog);
        EXPECT_EQ(ground.content("c.events.jsonl").starts_with(log), keepsLog);
        if (!keepsLog) {
            EXPECT_EQ(ground.content(".migration/superseded-1/c.events.jsonl"), log);
        }
    }
}

TEST_F(CanvasMigratorRunTests, OnTheEventLogOnlyNewcomersAreMigrated) {
    save(record("old", {element("a")}));
    (void)run();
    edit("old", CanvasEventPayload::MetadataChanged{"Renamed", std::nullopt});
    edit("old", CanvasEventPayload::ElementsCreated{{element("later")}});
    const auto log = content("old.events.jsonl");
    const auto newcomer = record("new", {element("n")});
    save(newcomer);
    const auto original = content("new.excalidraw");
    const auto changedAt = selection().changedAtMS;
    clock.advance(10);
    const auto report = run();
    EXPECT_EQ(report.canvasesSeeded, 1U);
    EXPECT_EQ(report.canvasesAlreadyMigrated, 1U);
    EXPECT_EQ(content("old.events.jsonl"), log) << "the old sidecar brings nothing back";
    expectMigrated(newcomer);
    EXPECT_EQ(content(".migration/backup/new.excalidraw"), original);
    EXPECT_FALSE(report.backupWasCreatedByThisRun);
    EXPECT_EQ(report.backupFileCount, 4U);
    EXPECT_EQ(selection().changedAtMS, changedAt);

    write("bad.excalidraw", "{");
    EXPECT_EQ(run().failures.size(), 1U);
    EXPECT_EQ(selection().engine, CanvasStorageEngine::eventLog) << "failures change no engine";
    EXPECT_EQ(selection().lastFallback->canvasID, "bad");
}

TEST_F(CanvasMigratorRunTests, AnUnreadableSidecarIsNotWrittenOver) {
    save(record("c", {element("a")}));
    write("c.tarvo.json", "{\"id\":");
    EXPECT_EQ(run().sidecarsAdopted, 1U);
    EXPECT_EQ(content("c.tarvo.json"), "{\"id\":");
    EXPECT_EQ(projection("c").title, "c");
}

TEST_F(CanvasMigratorRunTests, FilesThatBeginWithAByteOrderMarkAreReadLikeAnyOther) {
    const std::string mark = "\xEF\xBB\xBF";
    const auto canvas = record("c", {element("a")});
    save(canvas);
    for (const auto* file : {"c.excalidraw", "c.tarvo.json"}) write(file, mark + content(file));
    EXPECT_EQ(loaded("c"), canvas);
    ASSERT_EQ(run().failures, std::vector<CanvasMigrationFailure>{});
    EXPECT_EQ(projection("c").elements, canvas.document.elements);
    for (const auto* file : {".canvas-engine.json", ".migration/journal.json"})
        write(file, mark + content(file));
    EXPECT_EQ(selection().engine, CanvasStorageEngine::eventLog);
    EXPECT_EQ(run().canvasesAlreadyMigrated, 1U);
    write("c.excalidraw", mark + mark + content("c.excalidraw"));
    EXPECT_FALSE(CanvasDocument::decode(content("c.excalidraw"))) << "one is enough";
}

TEST_F(CanvasMigratorRunTests, StateThatCannotBeUsedIsRefusedByAllAndLeftAsItIs) {
    const auto own = workspace.text();
    const auto journalOf = [](const std::string& version, const std::string& of, const char* more = "") {
        return R"({"version":)" + version + R"(,"workspaceID":")" + of + R"(","phase":"backedUp")" + more +
               "}";
    };
    const std::pair<const char*, std::string> files[] = {
        {".migration/journal.json", ""},
        {".migration/journal.json", journalOf("2", own)},
        {".migration/journal.json", journalOf("0", own)},
        {".migration/journal.json", journalOf("1", UUID{}.text())},
        {".migration/journal.json", journalOf("1", own, R"(,"phase":"resting")")},
        {".migration/journal.json",
         journalOf("1", own, R"(,"backup":{"files":[{"relativePath":"../x","byteCount":1}]})")},
        {".migration/journal.json",
         journalOf("1", own,
                   R"(,"backup":{"files":[{"relativePath":".canvas-engine.json","byteCount":1}]})")},
        {".migration/journal.json", journalOf("1", own) + std::string(Journal::maxBytes, ' ')},
        {".canvas-engine.json", "{}"},
        {".canvas-engine.json", R"({"version":2})"},
        {".canvas-engine.json", R"({"version":1,"engine":"paper","reason":"rolledBack"})"},
        {".canvas-engine.json", R"({"version":1,"engine":"eventLog","reason":"rolledBack"})" +
                                    std::string(CanvasEngineSelection::maxBytes, ' ')},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(text.substr(0, 120));
        MigrationGround ground;
        ground.save(record("c", {element("a")}));
        ground.write(name, text);
        const auto before = ground.tree();
        const auto run = ground.run();
        const auto rollback = ground.rollBack();
        const auto restore = ground.restore();
        for (const auto* failures : {&run.failures, &rollback.failures, &restore.failures}) {
            ASSERT_EQ(failures->size(), 1U);
            EXPECT_TRUE(std::holds_alternative<Failure::StateRefused>(failures->front().reason.value));
        }
        EXPECT_FALSE(rollback.didRollBack || restore.didRestore);
        EXPECT_EQ(ground.tree(), before);
        EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::snapshot);
    }
    MigrationGround ground;
    ground.save(record("c", {}));
    ground.write("elsewhere", R"({"version":1,"engine":"eventLog","reason":"rolledBack"})");
    std::filesystem::create_symlink("elsewhere", ground.directory / ".canvas-engine.json");
    EXPECT_EQ(ground.run().failures.size(), 1U) << "a link is not followed";
    EXPECT_EQ(ground.selection().lastFallback->cause, CanvasEngineFallback::Cause::selectionFileUnreadable);
}

}  // namespace
}  // namespace tarvo
