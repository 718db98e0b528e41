#include "Canvas/CanvasStore.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "Canvas/CanvasKeptCopy.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/StoredCanvas.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

template <class Case>
bool isOutcome(const CanvasStore::Outcome<CanvasApplyOutcome>& outcome) {
    return outcome && std::holds_alternative<Case>(outcome->value);
}

std::string textOf(const std::filesystem::path& file) {
    return readFile(file, 1 << 24).value_or("");
}

class CanvasStoreTests : public testing::Test {
  protected:
    CanvasStoreTests() { canvas.makeOwner(); }

    /// What another process that starts now would see.
    CanvasProjection reloaded() {
        StoredCanvas again(root.path());
        return *again.store.projection(again.address);
    }

    TemporaryDirectory root;
    StoredCanvas canvas{root.path()};
};

TEST_F(CanvasStoreTests, ARequestIsDoneOnceForEachActor) {
    const auto first = revisionOf(canvas.submit(canvas.creation("a", "key")));
    ASSERT_EQ(first, 2);
    ASSERT_EQ(canvas.draw("b"), 3);
    const auto again = canvas.submit(canvas.creation("other", "key"));
    ASSERT_EQ(revisionOf(again), first);
    EXPECT_FALSE(canvas.has("other"));
    const auto& told = std::get<CanvasApplyOutcome::Applied>(again->value);
    EXPECT_TRUE(told.wasDoneBefore);
    EXPECT_EQ(told.entry.operationKind, "create");
    EXPECT_EQ(told.entry.targetIDs, std::vector<std::string>{"a"}) << "what was done, not what was asked";
    EXPECT_EQ(canvas.store.projection(canvas.address)->upToSeq, 3);

    canvas.store.close(canvas.address);
    EXPECT_EQ(revisionOf(canvas.submit(canvas.creation("other", "key"))), first) << "also after a restart";

    auto grant = canvas.creation("a");
    grant.operation = {CanvasOperation::AssignRole{"ada", CanvasRole::editor}};
    ASSERT_TRUE(revisionOf(canvas.submit(grant)));
    auto ofAnother = canvas.creation("c", "key");
    ofAnother.actor = {"ada", CanvasActorKind::agent, "Ada"};
    EXPECT_EQ(revisionOf(canvas.submit(ofAnother)), 5);
}

TEST_F(CanvasStoreTests, AConnectionThatACrashCutInHalfIsFinishedByItsRetry) {
    ASSERT_TRUE(canvas.draw("a"));
    ASSERT_TRUE(canvas.draw("b"));
    auto connection = canvas.creation("", "key");
    connection.operation = {CanvasOperation::ConnectElements{"arrow", "a", "b"}};
    ASSERT_TRUE(revisionOf(canvas.submit(connection)));
    const auto isWhole = [&] {
        const auto elements = canvas.store.projection(canvas.address)->elements;
        return elements[*elements.find("a")].boundElements.size() == 1 &&
               elements[*elements.find("b")].boundElements.size() == 1;
    };
    EXPECT_TRUE(isWhole());
    canvas.store.close(canvas.address);
    const auto log = canvas.file(".events.jsonl");
    const auto text = textOf(log);
    ASSERT_TRUE(writeFileAtomically(log, text.substr(0, text.size() - 40)));
    EXPECT_TRUE(canvas.has("arrow"));
    EXPECT_FALSE(isWhole());
    connection.expectedRevision = canvas.store.projection(canvas.address)->upToSeq;
    const auto again = canvas.submit(connection);
    ASSERT_TRUE(revisionOf(again));
    EXPECT_FALSE(std::get<CanvasApplyOutcome::Applied>(again->value).wasDoneBefore);
    EXPECT_TRUE(isWhole());
}

TEST_F(CanvasStoreTests, StaleRequestsMergeOrConflict) {
    ASSERT_TRUE(canvas.draw("a"));
    const auto base = *canvas.draw("b");
    ASSERT_TRUE(revisionOf(canvas.submit(canvas.movement("a", 5))));

    auto stale = canvas.movement("b", 7);
    stale.expectedRevision = base;
    EXPECT_TRUE(isOutcome<CanvasApplyOutcome::Conflict>(canvas.submit(stale)));
    stale.baseRevision = base;
    EXPECT_EQ(revisionOf(canvas.submit(stale)), base + 2) << "nobody else touched b";
    stale = canvas.movement("a", 9);
    stale.expectedRevision = base;
    stale.baseRevision = base;
    const auto clash = canvas.submit(stale);
    ASSERT_TRUE(isOutcome<CanvasApplyOutcome::Conflict>(clash));
    EXPECT_TRUE(std::get<CanvasApplyOutcome::Conflict>(clash->value).detail);

    canvas.store.close(canvas.address);
    EXPECT_TRUE(isOutcome<CanvasApplyOutcome::Conflict>(canvas.submit(stale)))
        << "what happened since is known from the log as well";
    stale = canvas.movement("a", 9);
    stale.expectedRevision = base - 2;
    stale.baseRevision = base - 2;
    EXPECT_TRUE(isOutcome<CanvasApplyOutcome::Conflict>(canvas.submit(stale)));
}

TEST_F(CanvasStoreTests, ACommenterProposesAndAnOwnerApproves) {
    auto role = canvas.creation("a");
    role.operation = {CanvasOperation::AssignRole{"ada", CanvasRole::commenter}};
    ASSERT_TRUE(revisionOf(canvas.submit(role)));
    auto wish = canvas.creation("wished");
    wish.actor = {"ada", CanvasActorKind::agent, "Ada"};
    const auto before = textOf(canvas.file(".events.jsonl"));
    const auto proposed = canvas.submit(wish);
    ASSERT_TRUE(isOutcome<CanvasApplyOutcome::Proposed>(proposed));
    EXPECT_EQ(textOf(canvas.file(".events.jsonl")), before);

    ASSERT_TRUE(canvas.draw("b")) << "the canvas moves on";
    const auto& proposal = std::get<CanvasApplyOutcome::Proposed>(proposed->value).proposal;
    EXPECT_TRUE(isOutcome<CanvasApplyOutcome::Rejected>(canvas.store.approve(
        canvas.address, {.proposal = proposal, .by = {"ada", CanvasActorKind::agent, "Ada"}})));
    canvas.clock.advance(5000);
    const auto landed = canvas.store.approve(
        canvas.address, {.proposal = proposal, .by = storedOwner, .idempotencyKey = "p"});
    ASSERT_TRUE(isOutcome<CanvasApplyOutcome::Applied>(landed));
    const auto& state = std::get<CanvasApplyOutcome::Applied>(landed->value).state;
    EXPECT_EQ(state.document.element("wished")->updated, canvas.clock.now()) << "it landed now";
    EXPECT_EQ(revisionOf(canvas.store.approve(
                  canvas.address, {.proposal = proposal, .by = storedOwner, .idempotencyKey = "p"})),
              revisionOf(landed));
}

TEST_F(CanvasStoreTests, UndoIsTakenBackByUndo) {
    ASSERT_TRUE(canvas.draw("a"));
    const auto drawn = canvas.store.projection(canvas.address);
    const auto transaction = drawn->transactions.back().id;
    const auto undo = [&](UUID id, std::string key = {}) {
        const auto outcome =
            canvas.store.undo(canvas.address, {.transactionID = id,
                                               .actor = storedOwner,
                                               .actorWorkspaceID = canvas.address.workspaceID,
                                               .idempotencyKey = std::move(key)});
        return outcome->value;
    };
    const auto isRefused = [&](const CanvasActor& actor, std::optional<UUID> workspace) {
        const auto outcome = canvas.store.undo(
            canvas.address, {.transactionID = transaction, .actor = actor, .actorWorkspaceID = workspace});
        return std::holds_alternative<CanvasUndoOutcome::Refused>(outcome->value);
    };
    const auto done = undo(transaction, "undo");
    const auto* undone = std::get_if<CanvasUndoOutcome::Undone>(&done);
    ASSERT_NE(undone, nullptr);
    EXPECT_FALSE(canvas.has("a"));
    EXPECT_EQ(undo(transaction, "undo"), done) << "the same request once more";
    EXPECT_TRUE(std::holds_alternative<CanvasUndoOutcome::UnknownTransaction>(undo(UUID{}, "undo")))
        << "the key stands for another undo";
    EXPECT_EQ(undo(transaction), CanvasUndoOutcome::Case(CanvasUndoOutcome::AlreadyUndone{transaction}));
    EXPECT_TRUE(std::holds_alternative<CanvasUndoOutcome::UnknownTransaction>(undo(UUID{})));

    EXPECT_TRUE(std::holds_alternative<CanvasUndoOutcome::Undone>(undo(undone->transaction)));
    EXPECT_EQ(canvas.store.projection(canvas.address)->elements, drawn->elements);
    EXPECT_TRUE(isRefused({"eve", CanvasActorKind::agent, "Eve"}, canvas.address.workspaceID));
    EXPECT_TRUE(isRefused(storedOwner, UUID{}));
    EXPECT_TRUE(isRefused(storedOwner, std::nullopt));
    EXPECT_EQ(reloaded(), *canvas.store.projection(canvas.address));
}

TEST_F(CanvasStoreTests, OnlyAnOwnerUndoesThatARoleWasGiven) {
    const CanvasActor ada{"ada", CanvasActorKind::agent, "Ada"};
    auto give = canvas.creation("a");
    for (const auto role : {CanvasRole::owner, CanvasRole::editor}) {
        give.operation = {CanvasOperation::AssignRole{ada.id, role}};
        give.expectedRevision = canvas.store.projection(canvas.address)->upToSeq;
        ASSERT_TRUE(revisionOf(canvas.submit(give)));
    }
    const auto demotion = canvas.store.projection(canvas.address)->transactions.back().id;
    const auto undo = [&](const CanvasActor& actor) {
        return canvas.store
            .undo(canvas.address,
                  {.transactionID = demotion, .actor = actor, .actorWorkspaceID = canvas.address.workspaceID})
            ->value;
    };
    EXPECT_TRUE(std::holds_alternative<CanvasUndoOutcome::Refused>(undo(ada)));
    EXPECT_EQ(canvas.store.state(canvas.address)->role(ada.id), CanvasRole::editor);
    EXPECT_TRUE(std::holds_alternative<CanvasUndoOutcome::Undone>(undo(storedOwner)));
}

TEST_F(CanvasStoreTests, OfManyCanvasesOnlySomeStayInMemoryAndNoneLosesAnything) {
    auto options = StoredCanvas::patient();
    options.loadedCanvasLimit = 3;
    CanvasStore store(canvas.files, canvas.clock, options);
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openFiles();
    const auto at = [&](int i) {
        return CanvasAddress{"many-" + std::to_string(i), canvas.address.workspaceID};
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 20; ++i) {
            CanvasPlannedEvent event{{CanvasEventPayload::MetadataChanged{std::to_string(i), {}}}, {}};
            ASSERT_EQ(store.record(at(i), {event}, storedOwner, {}), 1U);
        }
        EXPECT_LE(openFiles() - before, 3);
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(store.projection(at(i))->upToSeq, 2);
        if (i < 17) {
            EXPECT_TRUE(fileExists(*canvas.files.sceneURL(at(i).canvasID, at(i).workspaceID)));
        }
    }
}

TEST_F(CanvasStoreTests, AStoppedLogIsReadUpToThereAndChangedOnlyAfterRecovery) {
    ASSERT_TRUE(canvas.draw("a"));
    ASSERT_TRUE(canvas.draw("b"));
    EXPECT_EQ(canvas.store.applyRecovery(canvas.address).error().message(),
              "canvas \"plan\" is not blocked; there is nothing to recover");
    canvas.store.close(canvas.address);
    const auto log = canvas.file(".events.jsonl");
    auto text = textOf(log);
    const auto lastLine = text.rfind('\n', text.size() - 2) + 1;
    text[lastLine] = 'x';
    text += "{\"torn";
    ASSERT_TRUE(writeFileAtomically(log, text));

    const auto loaded = canvas.store.load(canvas.address);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->isOpen());
    EXPECT_TRUE(canvas.has("a"));
    EXPECT_FALSE(canvas.has("b"));
    const auto refused = canvas.submit(canvas.creation("c"));
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with(
        "canvas cannot be opened past its last verified revision: canvas event log stopped at seq 2 after 2 "
        "event(s): line 3 is not a decodable canvas event. Recovery: "))
        << refused.error().message();
    EXPECT_EQ(textOf(log), text) << "nothing is touched before recovery";
    ASSERT_EQ(canvas.store.pendingRepairs().size(), 1U);

    const auto quarantine = canvas.store.applyRecovery(canvas.address);
    ASSERT_TRUE(quarantine);
    EXPECT_EQ(textOf(*quarantine->url), text.substr(lastLine));
    EXPECT_TRUE(canvas.store.pendingRepairs().empty()) << "that is over";
    EXPECT_EQ(canvas.draw("c"), 3);
    EXPECT_EQ(reloaded(), *canvas.store.projection(canvas.address));
}

TEST_F(CanvasStoreTests, ABurstOfEditsWritesThePortableFileOnce) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(canvas.draw("e" + std::to_string(i)));
    EXPECT_FALSE(fileExists(canvas.file(".excalidraw")));
    canvas.store.flush();
    const auto document = CanvasDocument::decode(textOf(canvas.file(".excalidraw")));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->elements.size(), 200U);
}

TEST_F(CanvasStoreTests, ThePortableFileKeepsWhatIsNotOursAndAnUnreadableOneStays) {
    const auto scene = canvas.file(".excalidraw");
    ASSERT_TRUE(writeFileAtomically(scene, R"({"type":"excalidraw","elements":[],"appState":{"gridSize":5},)"
                                           R"("files":{"f":{"dataURL":"d"}},"libraryItems":[1]})"));
    ASSERT_TRUE(canvas.draw("a"));
    ASSERT_TRUE(
        std::holds_alternative<CanvasDerivationOutcome::Wrote>(canvas.store.derive(canvas.address)->value));
    const auto written = CanvasDocument::decode(textOf(scene));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->elements.size(), 1U);
    EXPECT_EQ(written->appState, JSONValue(JSONObject{{"gridSize", 5}}));
    EXPECT_NE(written->files["f"], nullptr);
    EXPECT_TRUE(written->extra.contains("libraryItems"));

    const std::string broken = R"({"type":"excalidraw","elements":[)";
    ASSERT_TRUE(writeFileAtomically(scene, broken));
    for (int i = 0; i < 3; ++i) static_cast<void>(canvas.store.derive(canvas.address));
    EXPECT_EQ(textOf(scene), broken);
    const auto repairs = canvas.store.pendingRepairs();
    ASSERT_EQ(repairs.size(), 1U);
    EXPECT_EQ(CanvasRepairTask::description(repairs[0].kind),
              scene.string() +
                  " could not be read; it was left untouched rather than overwritten with a "
                  "document carrying default appState and no files");
    ASSERT_TRUE(removeFile(scene));
    static_cast<void>(canvas.store.derive(canvas.address));
    EXPECT_TRUE(canvas.store.pendingRepairs().empty()) << "that is over";
}

TEST_F(CanvasStoreTests, APortableFileThatShowsAllOfItIsNotWrittenAgain) {
    ASSERT_TRUE(canvas.draw("a"));
    static_cast<void>(canvas.store.derive(canvas.address));
    const auto scene = canvas.file(".excalidraw");
    const auto text = "\n" + textOf(scene);
    ASSERT_TRUE(writeFileAtomically(scene, text));
    EXPECT_EQ(canvas.store.derive(canvas.address)->value,
              CanvasDerivationOutcome::Case(CanvasDerivationOutcome::Wrote{1, text.size()}));
    EXPECT_EQ(textOf(scene), text);
    ASSERT_TRUE(canvas.draw("b"));
    static_cast<void>(canvas.store.derive(canvas.address));
    EXPECT_EQ(CanvasDocument::decode(textOf(scene))->elements.size(), 2U);
}

TEST_F(CanvasStoreTests, WhatAnotherProgramDrewIsKeptBeforeTheSceneIsBroughtInLine) {
    const auto scene = canvas.file(".excalidraw");
    const auto copy = canvas.file(".scene.quarantine-1.json");
    const auto drawnIn = [&](const std::string& id) {
        auto document = *CanvasDocument::decode(textOf(scene));
        document.elements.edit(0).x = 77;
        CanvasElement mine;
        mine.id = id;
        mine.type = "ellipse";
        document.elements.push_back(mine);
        const auto text = *document.encoded();
        EXPECT_TRUE(writeFileAtomically(scene, text));
        return text;
    };
    const auto told = [](const CanvasStore& store) {
        std::string text;
        for (const auto& task : store.pendingRepairs()) text += CanvasRepairTask::description(task.kind);
        return text;
    };
    ASSERT_TRUE(canvas.draw("a"));
    canvas.store.flush();
    const auto first = drawnIn("mine");
    {
        // While the host runs, and after a burst of its own.
        ASSERT_TRUE(canvas.draw("b"));
        canvas.store.flush();
        EXPECT_EQ(textOf(copy), first);
        EXPECT_EQ(CanvasDocument::decode(textOf(scene))->elements,
                  canvas.store.projection(canvas.address)->elements);
        for (const auto& words : {std::string("2 element(s)"), copy.native(), std::string("its event log")})
            EXPECT_NE(told(canvas.store).find(words), std::string::npos) << told(canvas.store);
        for (const auto* id : {"c", "d"}) {
            ASSERT_TRUE(canvas.draw(id));
            canvas.store.flush();
        }
        EXPECT_FALSE(fileExists(canvas.file(".scene.quarantine-2.json")));
        EXPECT_EQ(canvas.store.pendingRepairs().size(), 1U) << "it stays told";
    }
    const auto second = drawnIn("mine-too");
    StoredCanvas again(root.path());
    static_cast<void>(again.store.derive(again.address));
    EXPECT_EQ(textOf(canvas.file(".scene.quarantine-2.json")), second);
    EXPECT_EQ(textOf(copy), first);
    EXPECT_EQ(again.files.load(again.address.workspaceID, storedOwner).size(), 1U) << "a copy is no canvas";

    // What cannot be copied stays where it is.
    const auto third = drawnIn("mine-again");
    for (int number = 3; number <= CanvasKeptCopy::maxNumber; ++number)
        std::filesystem::create_directory(
            canvas.file(".scene.quarantine-" + std::to_string(number) + ".json"));
    StoredCanvas last(root.path());
    static_cast<void>(last.store.derive(last.address));
    EXPECT_EQ(textOf(scene), third);
    EXPECT_NE(told(last.store).find("could not be copied"), std::string::npos) << told(last.store);
    EXPECT_TRUE(last.draw("e")) << "the canvas goes on";
}

TEST_F(CanvasStoreTests, ASceneThatOnlyLagsBehindTheLogIsNotKept) {
    const auto scene = canvas.file(".excalidraw");
    std::vector<std::string> states;
    const auto derived = [&] {
        canvas.store.flush();
        states.push_back(textOf(scene));
    };
    const auto change = [&](CanvasOperation operation) {
        auto submission = canvas.creation("");
        submission.operation = std::move(operation);
        submission.transactionID = UUID::random();
        const auto id = *submission.transactionID;
        EXPECT_TRUE(revisionOf(canvas.submit(std::move(submission))));
        derived();
        return id;
    };
    ASSERT_TRUE(canvas.draw("a") && canvas.draw("b") && canvas.draw("c"));
    derived();
    ASSERT_TRUE(revisionOf(canvas.submit(canvas.movement("a", 50))));
    derived();
    const auto grouping = change({CanvasOperation::GroupElements{{"a", "b"}, "g"}});
    const auto deletion = change({CanvasOperation::DeleteElements{{"b", "c"}}});
    // States that nothing but the events in the middle told.
    for (const auto& undone : {deletion, grouping}) {
        ASSERT_TRUE(canvas.store.undo(
            canvas.address,
            {.transactionID = undone, .actor = storedOwner, .actorWorkspaceID = canvas.address.workspaceID}));
        derived();
    }
    ASSERT_TRUE(revisionOf(canvas.submit(canvas.movement("a", 60))));
    derived();
    // Read and written by another program, which counts versions up and adds an index.
    auto document = *CanvasDocument::decode(states.front());
    for (std::size_t at = 0; at < document.elements.size(); ++at) {
        auto& element = document.elements.edit(at);
        element.version += 3;
        element.versionNonce = 9;
        element.updated = {99};
        element.extra.set("index", "a" + std::to_string(at));
    }
    states.push_back(*document.encoded());
    const std::set<std::string> different(states.begin(), states.end());
    EXPECT_GE(different.size(), 6U);
    for (const auto& state : states) {
        ASSERT_TRUE(writeFileAtomically(scene, state));
        StoredCanvas again(root.path());
        static_cast<void>(again.store.derive(again.address));
        EXPECT_FALSE(fileExists(canvas.file(".scene.quarantine-1.json"))) << state;
        EXPECT_TRUE(again.store.pendingRepairs().empty());
        EXPECT_EQ(CanvasDocument::decode(textOf(scene))->elements,
                  again.store.projection(again.address)->elements);
    }
}

/// What a scene may nest, an event and a snapshot can hold.
TEST_F(CanvasStoreTests, TheDeepestSceneThatIsReadSurvivesAsEventAndSnapshot) {
    const auto scene = [](std::size_t depth) {
        return R"({"type":"excalidraw","elements":[{"id":"deep","type":"rectangle","customData":)" +
               std::string(depth, '[') + std::string(depth, ']') + "}]}";
    };
    constexpr auto around = std::size_t{3};
    EXPECT_FALSE(CanvasDocument::decode(scene(CanvasDocument::maxDepth - around + 1)));
    const auto document = CanvasDocument::decode(scene(CanvasDocument::maxDepth - around));
    ASSERT_TRUE(document);
    auto options = StoredCanvas::patient();
    options.compactionThresholdBytes = 10;
    StoredCanvas deep(root.path(), options);
    auto creation = deep.creation("deep");
    creation.operation = {CanvasOperation::CreateElements{{document->elements[0]}}};
    ASSERT_TRUE(revisionOf(deep.submit(creation)));
    ASSERT_TRUE(revisionOf(deep.submit(deep.movement("deep", 7))));
    const auto projection = *deep.store.projection(deep.address);
    deep.store.close(deep.address);
    const auto again = deep.store.load(deep.address);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->projection, projection);
    EXPECT_EQ(again->snapshotUpToSeq, projection.upToSeq);
}

TEST_F(CanvasStoreTests, TheOldestOfTooManyRepairsGoes) {
    for (std::size_t i = 0; i <= CanvasStore::repairQueueLimit; ++i) {
        const CanvasAddress each{"c" + std::to_string(i), canvas.address.workspaceID};
        ASSERT_TRUE(writeFileAtomically(
            canvas.file(".excalidraw").parent_path() / (each.canvasID + ".excalidraw"), "x"));
        static_cast<void>(canvas.store.derive(each));
    }
    const auto repairs = canvas.store.pendingRepairs();
    ASSERT_EQ(repairs.size(), CanvasStore::repairQueueLimit);
    EXPECT_EQ(repairs.front().canvasID, "c1");
}

TEST_F(CanvasStoreTests, WhatIsTooLongForALineIsRefusedAndNothingIsWritten) {
    auto large = canvas.creation("large");
    std::get<CanvasOperation::CreateElements>(large.operation.value)
        .elements[0]
        .extra.set("note", std::string(CanvasEventLog::defaultMaxLineByteCount, 'x'));
    EXPECT_TRUE(isOutcome<CanvasApplyOutcome::Rejected>(canvas.submit(large)));
    EXPECT_EQ(canvas.draw("small"), 2);
    EXPECT_EQ(reloaded().upToSeq, 2);
}

TEST_F(CanvasStoreTests, ARemovedCanvasIsInTheTrashAndNothingBringsItBack) {
    ASSERT_TRUE(canvas.draw("a"));
    canvas.store.flush();
    ASSERT_TRUE(canvas.draw("b"));
    ASSERT_TRUE(canvas.store.remove(canvas.address).get());
    canvas.store.flush();
    EXPECT_FALSE(fileExists(canvas.file(".events.jsonl")));
    EXPECT_FALSE(fileExists(canvas.file(".excalidraw")));
    EXPECT_TRUE(fileExists(canvas.file("").parent_path() / ".trash" / "plan.events.jsonl"));
}

/// A store whose log is put away after a few events.
class CanvasCompactionTests : public testing::Test {
  protected:
    static CanvasStore::Options eager() {
        auto options = StoredCanvas::patient();
        options.compactionThresholdBytes = 3000;
        return options;
    }
    CanvasCompactionTests() {
        canvas.makeOwner();
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(canvas.draw("e" + std::to_string(i)));
    }
    std::vector<CanvasStoreLayout::ArchiveFile> archive() {
        return CanvasStoreLayout::archiveFiles(root.path(), "plan", canvas.address.workspaceID);
    }

    TemporaryDirectory root;
    StoredCanvas canvas{root.path(), eager()};
};

TEST_F(CanvasCompactionTests, LogsArePutAwayAndNothingChanges) {
    const auto kept = archive();
    ASSERT_GT(kept.size(), 2U);
    EXPECT_EQ(kept[0].firstSeq, 1);
    for (std::size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i].firstSeq, *kept[i - 1].lastSeq + 1);
    const auto recent = canvas.store.recentEvents(canvas.address, 10);
    ASSERT_EQ(recent->size(), 10U) << "the newest stay in memory";
    const auto projection = canvas.store.projection(canvas.address);
    EXPECT_EQ(recent->back().id.seq, projection->upToSeq);
    EXPECT_GT(projection->lastSnapshotSeq, 0);

    canvas.store.close(canvas.address);
    const auto again = canvas.store.load(canvas.address);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->projection, *projection);
    EXPECT_GE(again->snapshotUpToSeq, *kept.back().lastSeq);
    EXPECT_EQ(canvas.draw("next"), projection->upToSeq + 1);
}

TEST_F(CanvasCompactionTests, AnEmptyLogGoesOnBehindTheOneThatWasPutAway) {
    const auto count = archive().size();
    for (int i = 0; archive().size() == count; ++i) ASSERT_TRUE(canvas.draw("g" + std::to_string(i)));
    const auto marker = canvas.store.recentEvents(canvas.address, 1)->back();
    ASSERT_TRUE(std::holds_alternative<CanvasEventPayload::SnapshotWritten>(marker.payload.value));
    canvas.store.close(canvas.address);
    EXPECT_EQ(canvas.store.load(canvas.address)->snapshotUpToSeq, marker.id.seq);
    ASSERT_EQ(canvas.draw("next"), marker.id.seq + 1);
    EXPECT_EQ(canvas.store.recentEvents(canvas.address, 1)->back().parentEventID, marker.id);
}

TEST_F(CanvasCompactionTests, WhatOnlyAnUnusableSnapshotTellsIsNotOpenedEmpty) {
    const auto count = archive().size();
    for (int i = 0; archive().size() == count; ++i) ASSERT_TRUE(canvas.draw("g" + std::to_string(i)));
    const auto projection = *canvas.store.projection(canvas.address);
    canvas.store.close(canvas.address);
    for (const auto& file : archive()) ASSERT_TRUE(removeFile(file.url));
    const auto snapshot = textOf(canvas.file(".snapshot.json"));
    const auto scene = textOf(canvas.file(".excalidraw"));
    ASSERT_TRUE(writeFileAtomically(canvas.file(".snapshot.json"), R"({"version":2})"));
    EXPECT_FALSE(canvas.draw("new"));
    const auto refused = canvas.store.load(canvas.address);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<CanvasStoreError::UnusableSnapshot>(refused.error().value));
    canvas.store.flush();
    EXPECT_EQ(textOf(canvas.file(".excalidraw")), scene);
    ASSERT_TRUE(writeFileAtomically(canvas.file(".snapshot.json"), snapshot));
    EXPECT_EQ(*canvas.store.projection(canvas.address), projection);
}

TEST_F(CanvasCompactionTests, ADamagedRotatedLogThatIsNeededIsNamed) {
    canvas.store.close(canvas.address);
    ASSERT_TRUE(removeFile(canvas.file(".snapshot.json")));
    auto text = textOf(archive()[1].url);
    text[0] = 'x';
    ASSERT_TRUE(writeFileAtomically(archive()[1].url, text));
    const auto refused = canvas.store.load(canvas.address);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message().starts_with(archive()[1].url.native()))
        << refused.error().message();
    EXPECT_EQ(textOf(archive()[1].url), text);
}

TEST_F(CanvasCompactionTests, WithoutASnapshotTheRotatedLogsStandInAndNoneOfThemGoes) {
    canvas.store.close(canvas.address);
    const auto before = *canvas.store.projection(canvas.address);
    // A directory in its place keeps every snapshot from being written.
    ASSERT_TRUE(removeFile(canvas.file(".snapshot.json")));
    ASSERT_TRUE(createDirectories(canvas.file(".snapshot.json") / "x"));
    canvas.store.close(canvas.address);
    auto options = eager();
    options.archiveBudgetBytes = 1;
    StoredCanvas hindered(root.path(), options);
    const auto loaded = hindered.store.load(hindered.address);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->projection, before);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(hindered.draw("h" + std::to_string(i)));
    hindered.store.flush();
    EXPECT_EQ(archive().front().firstSeq, 1);
    const auto after = *hindered.store.projection(hindered.address);
    hindered.store.close(hindered.address);
    EXPECT_EQ(*hindered.store.projection(hindered.address), after);

    std::filesystem::remove_all(canvas.file(".snapshot.json"));
    hindered.store.close(hindered.address);
    EXPECT_TRUE(archive().empty()) << "a snapshot holds them now";
    EXPECT_EQ(*hindered.store.projection(hindered.address), after);
}

TEST_F(CanvasCompactionTests, ALostSnapshotIsMadeAgainOutOfTheArchive) {
    const auto projection = *canvas.store.projection(canvas.address);
    canvas.store.close(canvas.address);
    ASSERT_TRUE(removeFile(canvas.file(".snapshot.json")));
    EXPECT_EQ(*canvas.store.projection(canvas.address), projection);

    canvas.store.close(canvas.address);
    ASSERT_TRUE(writeFileAtomically(canvas.file(".snapshot.json"), "{}"));
    ASSERT_TRUE(removeFile(archive()[1].url));
    const auto gap = canvas.store.load(canvas.address);
    ASSERT_FALSE(gap);
    const auto missing = archive()[0];
    EXPECT_TRUE(gap.error().message().starts_with(
        "the snapshot covers seq " + std::to_string(*missing.lastSeq) + " but the log begins at seq "))
        << gap.error().message();
    EXPECT_FALSE(canvas.submit({.operation = {CanvasOperation::DeleteElements{{"e1"}}},
                                .actor = storedOwner,
                                .reason = "x",
                                .actorWorkspaceID = canvas.address.workspaceID}));
}

TEST_F(CanvasCompactionTests, TheOldestLogsGoBeyondTheBudget) {
    canvas.store.close(canvas.address);
    auto options = eager();
    options.archiveBudgetBytes = 7000;
    StoredCanvas thrifty(root.path(), options);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(thrifty.draw("f" + std::to_string(i)));
    thrifty.store.flush();
    std::uint64_t total = 0;
    for (const auto& file : archive()) total += file.byteCount;
    EXPECT_LE(total, 7000U);
    EXPECT_GT(archive().front().firstSeq, 1);
    thrifty.store.close(thrifty.address);
    EXPECT_TRUE(thrifty.has("e0")) << "the snapshot has it";
}

}  // namespace
}  // namespace tarvo
