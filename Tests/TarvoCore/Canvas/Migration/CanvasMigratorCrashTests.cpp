#include <algorithm>
#include <set>

#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "CrashPoints.hpp"
#include "MigrationGround.hpp"

namespace tarvo {
namespace {

using Ground = MigrationGround;
using Payload = CanvasEventPayload;

/// Kills the action, and fills the disk for it, at each of its changes of files in turn, each time on new
/// ground; `check` gets what is left then, and who to blame.
void everyFault(const std::function<void(const Ground&)>& prepare,
                const std::function<bool(const Ground&)>& action,
                const std::function<void(const Ground&)>& check) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    for (const auto fault : {FileFault::kill, FileFault::diskFull}) {
        std::size_t number = 0;
        for (bool reached = true; reached;) {
            ++number;
            SCOPED_TRACE((fault == FileFault::kill ? "killed before change " : "disk full at change ") +
                         std::to_string(number));
            const Ground ground;
            prepare(ground);
            const auto faulty = runWithFault(fault, number, [&] { return action(ground); });
            reached = faulty.reached;
            EXPECT_TRUE(reached || faulty.held);
            check(ground);
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(number, 10U);
    }
}

bool holds(const std::map<std::string, std::string>& tree, const std::string& content) {
    return std::any_of(tree.begin(), tree.end(), [&](const auto& file) { return file.second == content; });
}

const char* const droppedScene =
    R"({"type":"excalidraw","elements":[{"id":"x","type":"text"}],"files":{"f":{"dataURL":"data:,"}}})";

CanvasRecord plan() {
    return Ground::record("plan", {Ground::element("a"), Ground::element("b")});
}

void snapshotWorkspace(const Ground& ground) {
    ground.save(plan());
    ground.write("Dropped here.excalidraw", droppedScene);
}

/// What a person sees of the plan, by the engine that is selected.
CanvasElementList planElements(const Ground& ground) {
    if (ground.selection().engine == CanvasStorageEngine::eventLog) return ground.projection("plan").elements;
    const auto scene = CanvasDocument::decode(ground.content("plan.excalidraw"));
    return scene ? scene->elements : CanvasElementList{};
}

TEST(CanvasMigratorCrashTests, ARunThatEndsAnywhereIsResumed) {
    everyFault(
        snapshotWorkspace, [](const Ground& ground) { return ground.run().failures.empty(); },
        [](const Ground& ground) {
            EXPECT_EQ(planElements(ground), plan().document.elements);
            EXPECT_TRUE(holds(ground.tree(), droppedScene));
            ASSERT_EQ(ground.run().failures, std::vector<CanvasMigrationFailure>{});
            EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::eventLog);
            EXPECT_EQ(ground.loaded("plan"), plan());
            EXPECT_EQ(ground.events("plan").size(), 4U) << "none twice";
            EXPECT_EQ(ground.projection("plan").elements, plan().document.elements);
            EXPECT_EQ(*ground.projection("plan").grants, plan().sidecar.grants);
            EXPECT_EQ(ground.events("Dropped-here").size(), 3U);
            EXPECT_EQ(ground.content(".migration/backup/Dropped here.excalidraw"), droppedScene);
            EXPECT_TRUE(ground.loaded("Dropped-here").document.files.objectValue()->contains("f"));
            EXPECT_FALSE(ground.exists(".migration/staging"));
        });
}

TEST(CanvasMigratorCrashTests, ARunThatEndsAnywhereIsUndone) {
    everyFault(
        snapshotWorkspace, [](const Ground& ground) { return ground.run().failures.empty(); },
        [](const Ground& ground) {
            EXPECT_EQ(ground.rollBack().failures, std::vector<CanvasMigrationFailure>{});
            EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::snapshot);
            EXPECT_EQ(planElements(ground), plan().document.elements);
            if (ground.journal().backup) {
                EXPECT_TRUE(ground.restore().didRestore);
                EXPECT_EQ(ground.content("Dropped here.excalidraw"), droppedScene);
                EXPECT_FALSE(ground.exists("plan.events.jsonl"));
            }
            EXPECT_EQ(ground.loaded("plan"), plan());
        });
}

/// Migrated, and gone on as an event log; the scene is behind.
void eventLogWorkspace(const Ground& ground) {
    snapshotWorkspace(ground);
    (void)ground.run();
    const auto scene = ground.content("plan.excalidraw");
    ground.edit("plan", Payload::ElementsCreated{{Ground::element("new")}});
    ground.edit("plan", Payload::RoleAssigned{"ada", CanvasRole::editor});
    ground.write("plan.excalidraw", scene);
}

TEST(CanvasMigratorCrashTests, ARollbackThatEndsAnywhereIsRepeated) {
    everyFault(
        eventLogWorkspace, [](const Ground& ground) { return ground.rollBack().didRollBack; },
        [](const Ground& ground) {
            EXPECT_EQ(Ground::ids(planElements(ground)), (std::vector<std::string>{"a", "b", "new"}));
            (void)ground.rollBack();
            EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::snapshot);
            EXPECT_EQ(Ground::ids(planElements(ground)), (std::vector<std::string>{"a", "b", "new"}));
            EXPECT_EQ(ground.loaded("plan").sidecar.grants.at("ada"), CanvasRole::editor);
            EXPECT_EQ(ground.run().eventsAppended, 0U) << "the log was left as it was";
        });
}

/// The canvases' own files.
std::set<std::string> canvasFiles(const Ground& ground) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(ground.directory)) {
        if (entry.path().filename().native().front() != '.') names.insert(entry.path().filename());
    }
    return names;
}

/// Between the files of before a restore and those of the backup the workspace says so, and whoever would
/// change it waits for the restore's end.
void expectWholeOrMarked(const Ground& ground) {
    const std::set<std::string> before{"plan.excalidraw",           "plan.tarvo.json",
                                       "plan.events.jsonl",         "Dropped-here.excalidraw",
                                       "Dropped-here.events.jsonl", "Dropped-here.tarvo.json"};
    const std::set<std::string> after{"plan.excalidraw", "plan.tarvo.json", "Dropped here.excalidraw"};
    if (!ground.exists(".migration/restoring")) {
        const bool isOnLog = ground.selection().engine == CanvasStorageEngine::eventLog;
        EXPECT_EQ(canvasFiles(ground), isOnLog ? before : after);
        return;
    }
    const std::vector<CanvasMigrationFailure> unfinished{
        {std::nullopt, {CanvasMigrationFailure::RestoreUnfinished{Ground::workspace}}}};
    const auto left = ground.tree();
    EXPECT_EQ(ground.run().failures, unfinished);
    EXPECT_EQ(ground.run(false).failures, unfinished);
    EXPECT_EQ(ground.rollBack().failures, unfinished);
    EXPECT_EQ(ground.tree(), left);
}

TEST(CanvasMigratorCrashTests, ARestoreThatEndsAnywhereIsToldAndRepeatedAndDeletesNothing) {
    std::size_t marked = 0;
    everyFault(
        eventLogWorkspace, [](const Ground& ground) { return ground.restore().didRestore; },
        [&](const Ground& ground) {
            marked += ground.exists(".migration/restoring") ? 1 : 0;
            expectWholeOrMarked(ground);
            (void)ground.restore();
            EXPECT_FALSE(ground.exists(".migration/restoring"));
            EXPECT_EQ(ground.selection().engine, CanvasStorageEngine::snapshot);
            EXPECT_EQ(ground.content("Dropped here.excalidraw"), droppedScene);
            EXPECT_EQ(ground.loaded("plan"), plan());
            EXPECT_FALSE(ground.exists("plan.events.jsonl"));
            std::size_t logs = 0;
            for (const auto& [name, content] : ground.tree()) {
                if (name.ends_with("plan.events.jsonl"))
                    logs += std::count(content.begin(), content.end(), '\n') == 6 ? 1 : 0;
            }
            EXPECT_EQ(logs, 1U) << "with all that was done since";
            EXPECT_EQ(ground.run().failures, std::vector<CanvasMigrationFailure>{});
        });
    if (testing::Test::IsSkipped()) return;
    EXPECT_GT(marked, 10U);
}

}  // namespace
}  // namespace tarvo
