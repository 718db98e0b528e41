#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrator.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/CanvasSurvey.hpp"
#include "TarvoHost/CanvasTools.hpp"
#include "TarvoHost/CanvasVerification.hpp"
#include "TarvoHost/CanvasWorkshop.hpp"
#include "TarvoHost/EventLogCanvases.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/OperatorCanvases.hpp"
#include "TarvoHost/SnapshotCanvases.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

const auto me = CanvasWorkspaceLibrary::defaultOperator();
const UUID workspaceID = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
const UUID otherWorkspaceID = *UUID::parse("11111111-d9cb-469f-a165-70867728950e");

CanvasElement element(const std::string& id) {
    CanvasElement element;
    element.id = id;
    element.type = "rectangle";
    element.width = element.height = 10;
    return element;
}

/// Why it came to nothing; empty when it did not.
template <class T>
std::string why(const Result<T, std::string>& answer) {
    return answer ? "" : answer.error();
}

bool holds(const std::string& text, std::string_view words) {
    return text.find(words) != std::string::npos;
}

/// The canvases of a host's home, with all that serves the tools and the person, and no host around them.
class Shelf {
  public:
    explicit Shelf(const HostPaths& paths)
        : directory(open(paths)), shelf(paths.canvases(), *directory, clock, troubles) {}

    static std::unique_ptr<AgentDirectory> open(const HostPaths& paths) {
        HostNotices notices;
        auto opened = AgentDirectory::open(paths, SystemClock(), notices);
        EXPECT_TRUE(opened) << opened.error();
        return *std::move(opened);
    }

    SystemClock clock;
    HostTroubles troubles;
    std::unique_ptr<AgentDirectory> directory;
    CanvasShelf shelf;
    OperatorCanvases person{shelf, *directory, clock};
};

class CanvasCollectionsTests : public testing::TestWithParam<CanvasStorageEngine> {
  protected:
    CanvasCollectionsTests() {
        EXPECT_TRUE(createDirectories(paths.roster().parent_path()));
        EXPECT_TRUE(saveState(
            paths.workspaces(),
            WorkspaceList{{{workspaceID, "Here", {1}}, {otherWorkspaceID, "There", {1}}}, workspaceID}));
        writeRoster(paths, {ada, bob});
        CanvasEngineSelection selection;
        selection.engine = GetParam();
        EXPECT_TRUE(CanvasEngineSelectionStore{paths.canvases()}.write(selection, workspaceID));
        shelf.emplace(paths);
    }

    CanvasCollection& canvases() { return shelf->shelf.collection(workspaceID); }
    /// A canvas that Ada and the person draw on, and everyone else proposes changes of.
    std::string made(const std::string& title = "Plan") {
        return *canvases().create({.title = title,
                                   .provenance = {},
                                   .grants = {{ada.id.text(), CanvasRole::editor}},
                                   .defaultRole = CanvasRole::commenter});
    }
    void startAgain() {
        shelf.reset();
        shelf.emplace(paths);
    }

    MCPToolOutcome call(const AgentRosterRecord& agent, const std::string& tool, const Json& arguments) {
        const MCPCallerIdentity caller{
            agent.id, agent.name, workspaceID, MCPScopeResolution::pinnedToAgent, {}};
        return CanvasTools::call(tool, *JSONValue::parse(arguments.dump())->objectValue(), caller,
                                 shelf->shelf);
    }
    Json answer(const AgentRosterRecord& agent, const std::string& tool, const Json& arguments) {
        const auto outcome = call(agent, tool, arguments);
        EXPECT_NE(outcome.payload(), nullptr) << tool << arguments << *outcome.errorMessage();
        return outcome.payload() == nullptr ? Json::object()
                                            : Json::parse(JSONValue(*outcome.payload()).serialized());
    }
    std::string refusal(const AgentRosterRecord& agent, const std::string& tool, const Json& arguments) {
        const auto outcome = call(agent, tool, arguments);
        EXPECT_NE(outcome.errorMessage(), nullptr) << tool << arguments;
        return outcome.errorMessage() == nullptr ? "" : *outcome.errorMessage();
    }
    CanvasCollection::Answer<CanvasChange> draw(const std::string& canvas, const std::string& id,
                                                const CanvasActor& actor = me, const std::string& key = "") {
        return canvases().submit(canvas, {.operation = {CanvasOperation::CreateElements{{element(id)}}},
                                          .actor = actor,
                                          .expectedRevision = revision(canvas),
                                          .reason = "draw " + id,
                                          .actorWorkspaceID = workspaceID,
                                          .idempotencyKey = key});
    }
    std::int64_t revision(const std::string& canvas) { return canvases().read(canvas)->state.revision; }
    std::size_t count(const std::string& canvas) {
        return canvases().read(canvas)->state.document.liveElements().size();
    }
    std::string waiting(const std::string& canvas) {
        std::string ids;
        const auto sight = canvases().read(canvas);
        for (const auto& proposal : sight->proposals)
            ids += proposal.envelope.operation.targetIDs().front() + " ";
        return ids;
    }
    CanvasSidecar sidecar(const std::string& canvas) const {
        return CanvasFileStore(paths.canvases()).loadSidecar(canvas, workspaceID).value_or(CanvasSidecar{});
    }
    std::string reasons(const std::string& canvas) const {
        std::string text;
        for (const auto& entry : sidecar(canvas).activity) text += entry.reason + "; ";
        return text;
    }
    fs::path file(const std::string& name) const { return paths.canvases() / workspaceID.text() / name; }
    void write(const std::string& name, std::string_view text) const {
        ASSERT_TRUE(createDirectories(file(name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(file(name), text));
    }
    /// A directory where the file belongs: whoever writes the file fails. Taken away with the next.
    void block(const std::string& name) const {
        fs::rename(file(name), file("kept"));
        fs::create_directories(file(name) / "in the way");
    }
    /// The one who asked is sent to the person, and only the person is told the path.
    void toldApart(const std::string& words, const std::string& path) {
        EXPECT_TRUE(holds(words, "Tell the user") && holds(words, "tarvo status")) << words;
        EXPECT_FALSE(holds(words, home.path().native())) << words;
        const auto lines = shelf->shelf.repairs();
        ASSERT_EQ(lines.size(), 1U) << words;
        EXPECT_TRUE(holds(lines.front(), home.path().native()) && holds(lines.front(), path))
            << lines.front();
    }
    void unblock(const std::string& name) const {
        fs::remove_all(file(name));
        fs::rename(file("kept"), file(name));
    }

    TemporaryDirectory home;
    HostPaths paths{home.path()};
    AgentRosterRecord ada = agentNamed("Ada");
    AgentRosterRecord bob = agentNamed("Bob");
    CanvasActor bobs{bob.id.text(), CanvasActorKind::agent, "Bob"};
    std::optional<Shelf> shelf;
};

INSTANTIATE_TEST_SUITE_P(Engines, CanvasCollectionsTests,
                         testing::Values(CanvasStorageEngine::snapshot, CanvasStorageEngine::eventLog),
                         [](const auto& tested) { return std::string(wireWord(tested.param)); });

class CanvasLogCollectionsTests : public CanvasCollectionsTests {};
INSTANTIATE_TEST_SUITE_P(Engines, CanvasLogCollectionsTests, testing::Values(CanvasStorageEngine::eventLog));
class CanvasSceneCollectionsTests : public CanvasCollectionsTests {};
INSTANTIATE_TEST_SUITE_P(Engines, CanvasSceneCollectionsTests,
                         testing::Values(CanvasStorageEngine::snapshot));

TEST_P(CanvasCollectionsTests, AKeyThatWasUsedTellsWhatWasDoneUnderIt) {
    const auto canvas = made();
    const Json boxes{{{"type", "rectangle"}, {"x", 0}, {"y", 0}},
                     {{"type", "ellipse"}, {"x", 300}, {"y", 0}}};
    const Json creation{
        {"canvasId", canvas}, {"elements", boxes}, {"reason", "boxes"}, {"idempotencyKey", "boxes"}};
    const auto first = answer(ada, "canvas_create_elements", creation);
    ASSERT_EQ(first.at("changedCount"), 2);
    EXPECT_FALSE(first.contains("wasDoneBefore"));
    const Json connection{
        {"canvasId", canvas}, {"fromId", first["changed"][0]},         {"toId", first["changed"][1]},
        {"reason", "join"},   {"expectedRevision", first["revision"]}, {"idempotencyKey", "join"}};
    const auto joined = answer(ada, "canvas_connect_elements", connection);
    ASSERT_TRUE(draw(canvas, "later"));
    const auto present = revision(canvas);
    const auto isTold = [&](const Json& again, const Json& done) {
        EXPECT_EQ(again.value("wasDoneBefore", false), true) << again;
        EXPECT_EQ(again.at("revision"), present);
        EXPECT_EQ(again.at("doneAtRevision"), done.at("revision"));
        EXPECT_EQ(again.value("changed", Json()), done.at("changed"));
        const auto detail = again.at("detail").get<std::string>();
        for (const auto& words : {std::string("Nothing was done now"), done["changed"][0].get<std::string>(),
                                  "revision " + std::to_string(present), std::string("another key"),
                                  std::string("canvas_get_state")})
            EXPECT_TRUE(holds(detail, words)) << words << " in " << detail;
    };
    isTold(answer(ada, "canvas_create_elements", creation), first);
    isTold(answer(ada, "canvas_connect_elements", connection), joined);
    // Another change under a key that stands for one: it is not made, and nobody says that it was.
    const Json deletion{{"canvasId", canvas},
                        {"elementIds", {"later"}},
                        {"reason", "tidy"},
                        {"expectedRevision", present},
                        {"idempotencyKey", "boxes"}};
    isTold(answer(ada, "canvas_delete_elements", deletion), first);
    EXPECT_EQ(count(canvas), 4U);
    EXPECT_EQ(revision(canvas), present);
    EXPECT_EQ(reasons(canvas), "boxes; join; draw later; ");
}

TEST_P(CanvasLogCollectionsTests, WhatTheLogDoesNotTellOfAKeyAnyMoreTheHistoryDoes) {
    const auto canvas = made();
    shelf.reset();
    const SystemClock clock;
    CanvasFileStore files(paths.canvases());
    CanvasStore store(files, clock, {.recentEventCap = 1});
    EventLogCanvases log(store, files, workspaceID, clock);
    const auto drawn = [&](const std::string& id, const std::string& key) {
        const auto change = log.submit(canvas, {.operation = {CanvasOperation::CreateElements{{element(id)}}},
                                                .actor = me,
                                                .expectedRevision = log.read(canvas)->state.revision,
                                                .reason = "draw " + id,
                                                .actorWorkspaceID = workspaceID,
                                                .idempotencyKey = key});
        return std::get<CanvasApplyOutcome::Applied>(change->outcome.value);
    };
    const auto first = drawn("a", "k");
    drawn("b", "");
    const auto again = drawn("c", "k");
    EXPECT_TRUE(again.wasDoneBefore);
    EXPECT_EQ(again.entry, first.entry);
    EXPECT_EQ(again.state.document.liveElements().size(), 2U);
}

TEST_P(CanvasCollectionsTests, TheReasonOfEachChangeIsKeptForThePersonToRead) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "mine"));
    const auto before = sidecar(canvas).updatedAtMS;
    ASSERT_TRUE(draw(canvas, "his", bobs));
    const auto proposal = canvases().read(canvas)->proposals.front();
    ASSERT_TRUE(canvases().approve(canvas, proposal.id, me, nullptr));
    EXPECT_EQ(reasons(canvas), "draw mine; draw his; ");
    EXPECT_GE(sidecar(canvas).updatedAtMS, before);
    startAgain();
    EXPECT_FALSE(draw(canvas, "mine")->outcome.kind() == CanvasOutcomeKind::applied);
    ASSERT_TRUE(draw(canvas, "more"));
    const CanvasCatalogue catalogue(paths, SystemClock());
    const auto survey = CanvasSurvey::of(catalogue, *catalogue.find("Plan", ""));
    ASSERT_EQ(survey.activity.size(), 3U);
    EXPECT_EQ(survey.activity[1].logLine(),
              "[CANVAS] agent Bob: createElements, 1 element — approved by " + me.displayName);
    EXPECT_EQ(survey.activity[2].reason, "draw more");
    EXPECT_EQ(survey.activity[2].revision, revision(canvas));
}

TEST_P(CanvasSceneCollectionsTests, AChangeThatCouldNotBeSavedIsNotThere) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "kept"));
    ASSERT_TRUE(draw(canvas, "proposed", bobs));
    const auto proposal = canvases().read(canvas)->proposals.front().id;
    const auto scene = readFile(file(canvas + ".excalidraw"), 1 << 20);
    // The scene is written before its sidecar: neither may tell of the change.
    block(canvas + ".tarvo.json");
    toldApart(why(draw(canvas, "lost", me, "key")), canvas + ".tarvo.json");
    EXPECT_FALSE(draw(canvas, "lost-too", bobs));
    EXPECT_FALSE(canvases().approve(canvas, proposal, me, nullptr));
    EXPECT_FALSE(canvases().reject(canvas, proposal));
    EXPECT_EQ(count(canvas), 1U);
    EXPECT_EQ(revision(canvas), 1);
    EXPECT_EQ(waiting(canvas), "proposed ");
    EXPECT_EQ(readFile(file(canvas + ".excalidraw"), 1 << 20), scene);
    unblock(canvas + ".tarvo.json");
    // The key of what failed is free.
    const auto again = draw(canvas, "lost", me, "key");
    ASSERT_TRUE(again);
    EXPECT_FALSE(std::get<CanvasApplyOutcome::Applied>(again->outcome.value).wasDoneBefore);
    EXPECT_TRUE(shelf->shelf.repairs().empty());
    startAgain();
    EXPECT_EQ(count(canvas), 2U);
    EXPECT_EQ(revision(canvas), 2);
    EXPECT_EQ(waiting(canvas), "proposed ");
}

TEST_P(CanvasLogCollectionsTests, WhatIsInTheLogIsDoneAndWhatIsNotOnDiskIsNot) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "first", bobs));
    const auto proposal = canvases().read(canvas)->proposals.front().id;
    const auto at = revision(canvas);
    block(canvas + ".tarvo.json");
    for (const auto& words : {why(draw(canvas, "second", bobs)), why(canvases().reject(canvas, proposal))})
        toldApart(words, canvas + ".tarvo.json");
    EXPECT_EQ(waiting(canvas), "first ");
    const auto drawn = draw(canvas, "mine");
    ASSERT_TRUE(drawn) << drawn.error();
    EXPECT_TRUE(holds(drawn->trouble, "made and kept")) << drawn->trouble;
    toldApart(drawn->trouble, canvas + ".tarvo.json");
    const auto told =
        shelf->person.decide({.operation = "canvas.decide", .id = proposal, .canvas = canvas, .flag = true});
    ASSERT_TRUE(told) << told.error();
    EXPECT_TRUE(holds(told->lines.front(), "is approved") && holds(told->lines.front(), "made and kept"))
        << told->lines.front();
    EXPECT_EQ(revision(canvas), at + 2);
    const auto answered = answer(ada, "canvas_create_elements",
                                 {{"canvasId", canvas},
                                  {"elements", {{{"type", "rectangle"}, {"x", 0}, {"y", 0}}}},
                                  {"reason", "hers"}});
    EXPECT_EQ(answered.at("status"), "applied");
    EXPECT_TRUE(holds(answered.value("trouble", ""), "made and kept")) << answered;
    unblock(canvas + ".tarvo.json");
    // The approval that is not known to be done is asked for again: it is done once, and told once.
    startAgain();
    EXPECT_EQ(waiting(canvas), "first ");
    const auto again = canvases().approve(canvas, proposal, me, nullptr);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->trouble, "");
    EXPECT_FALSE(std::get<CanvasApplyOutcome::Applied>(again->outcome.value).wasDoneBefore);
    EXPECT_EQ(waiting(canvas), "");
    EXPECT_EQ(count(canvas), 3U);
    EXPECT_EQ(reasons(canvas), "draw first; ");
}

TEST_P(CanvasCollectionsTests, ASidecarThatCannotBeReadIsKeptAndToldBeforeItIsWrittenOver) {
    for (const bool byGrant : {false, true}) {
        SCOPED_TRACE(byGrant);
        const auto canvas = made(byGrant ? "Granted" : "Drawn");
        ASSERT_TRUE(draw(canvas, "a"));
        for (const auto* id : {"x", "y"}) ASSERT_TRUE(draw(canvas, id, bobs));
        const auto proposal = canvases().read(canvas)->proposals.front().id;
        shelf.reset();
        auto broken = readFile(file(canvas + ".tarvo.json"), 1 << 20).value();
        broken.erase(broken.find(','), 1);
        write(canvas + ".tarvo.json", broken);
        const CanvasCatalogue catalogue(paths, SystemClock());
        const auto survey = CanvasSurvey::of(catalogue, *catalogue.find(canvas, ""));
        EXPECT_EQ(survey.condition, CanvasCondition::sidecarUnreadable);
        EXPECT_TRUE(holds(survey.trouble, canvas + ".tarvo.json")) << survey.trouble;

        startAgain();
        const auto condition = [&] {
            for (const auto& each : shelf->person.list()) {
                if (each.id == canvas) return each.condition;
            }
            return CanvasCondition::unreadable;
        };
        const auto notices = [&] { return fmt::format("{}", fmt::join(shelf->shelf.repairs(), "\n")); };
        EXPECT_EQ(condition(), CanvasCondition::sidecarUnreadable);
        const OperatorRequest decision{
            .operation = "canvas.decide", .id = proposal, .canvas = canvas, .flag = true};
        for (const auto& words :
             {notices(), why(shelf->person.proposals({.operation = "canvas.proposals", .canvas = canvas})),
              why(shelf->person.decide(decision)),
              answer(ada, "canvas_list_proposals", {{"canvasId", canvas}}).value("trouble", "")})
            EXPECT_TRUE(holds(words, canvas + ".tarvo.json cannot be read")) << words;
        EXPECT_EQ(readFile(file(canvas + ".tarvo.json"), 1 << 20), broken) << "looking changes nothing";

        const auto copy = canvas + ".tarvo.quarantine-1.json";
        if (byGrant) {
            const auto granted = shelf->person.grant(
                {.operation = "canvas.grant", .agent = "Bob", .canvas = canvas, .role = CanvasRole::editor});
            ASSERT_TRUE(granted) << granted.error();
            EXPECT_TRUE(holds(granted->lines.front(), copy)) << granted->lines.front();
        } else {
            const auto drawn = draw(canvas, "b");
            ASSERT_TRUE(drawn) << drawn.error();
            EXPECT_TRUE(holds(drawn->trouble, copy)) << drawn->trouble;
        }
        EXPECT_EQ(readFile(file(copy), 1 << 20), broken);
        EXPECT_NE(condition(), CanvasCondition::sidecarUnreadable);
        EXPECT_TRUE(holds(notices(), copy)) << notices();
        EXPECT_TRUE(shelf->person.proposals({.operation = "canvas.proposals", .canvas = canvas}));
        EXPECT_EQ(draw(canvas, "c")->trouble, "");
    }
}

TEST_P(CanvasCollectionsTests, WhatWaitsMakesWayForNothingThatComesLater) {
    const auto canvas = made();
    const CanvasActor cyds{UUID::random().text(), CanvasActorKind::agent, "Cyd"};
    ASSERT_TRUE(draw(canvas, "hers", cyds));
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(draw(canvas, "his-" + std::to_string(i), bobs));
    const auto refused = why(draw(canvas, "one-more", bobs));
    for (const auto* words : {"Nothing was drawn", "50 changes wait", "tarvo canvas proposals \"Plan\"",
                              "canvas_reject_proposal"})
        EXPECT_TRUE(holds(refused, words)) << refused;
    const auto before = waiting(canvas);
    EXPECT_TRUE(before.starts_with("hers his-1 ") && before.ends_with("his-49 ")) << before;
    EXPECT_EQ(draw(canvas, "hers", cyds)->outcome.kind(), CanvasOutcomeKind::proposed) << "it waits already";
    startAgain();
    EXPECT_EQ(waiting(canvas), before);
    // Its proposer makes room.
    const auto own = canvases().read(canvas)->proposals.back().id;
    answer(bob, "canvas_reject_proposal", {{"canvasId", canvas}, {"proposalId", own}});
    EXPECT_EQ(draw(canvas, "one-more", bobs)->outcome.kind(), CanvasOutcomeKind::proposed);
}

TEST_P(CanvasCollectionsTests, APersonIsToldWhatAPauseIsAndLetsAnAgentRetryAgain) {
    const auto says = [&](const std::string& operation, const std::string& agent) {
        const auto told = shelf->person.pause({.operation = operation, .agent = agent});
        EXPECT_TRUE(told) << told.error();
        return told ? told->lines.front() : "";
    };
    EXPECT_EQ(says("canvas.resume", "Ada"), "Ada was not paused.");
    EXPECT_EQ(says("canvas.resume", ""), "There was no pause of all agents.");
    for (const auto* agent : {"Ada", ""})
        EXPECT_TRUE(holds(says("canvas.pause", agent), "until the host ends"));
    EXPECT_EQ(says("canvas.resume", "Ada"), "No longer paused: Ada.");
    EXPECT_EQ(says("canvas.resume", ""), "No longer paused: all agents.");

    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    const auto stale = revision(canvas);
    ASSERT_TRUE(canvases().submit(canvas, {.operation = {CanvasOperation::MoveElements{{"a"}, 5, 0}},
                                           .actor = me,
                                           .expectedRevision = stale,
                                           .reason = "move",
                                           .actorWorkspaceID = workspaceID}));
    Json move{{"canvasId", canvas}, {"elementIds", {"a"}},      {"dx", 1}, {"dy", 0},
              {"reason", "move"},   {"expectedRevision", stale}};
    for (int i = 0; i < 4; ++i) refusal(ada, "canvas_move_elements", move);
    move["expectedRevision"] = revision(canvas);
    const auto refused = refusal(ada, "canvas_move_elements", move);
    for (const auto* words : {"You have retried", "canvas_get_state", "tarvo canvas resume \""})
        EXPECT_TRUE(holds(refused, words)) << refused;
    // As the refusal names it.
    EXPECT_TRUE(holds(refused, ada.id.text())) << refused;
    EXPECT_TRUE(holds(says("canvas.resume", ada.id.text()), "Ada was not paused. Its conflicts and retries"));
    EXPECT_EQ(answer(ada, "canvas_move_elements", move).at("status"), "applied");
}

TEST_P(CanvasLogCollectionsTests, ALogIsNotLeftBehindWhenTheChoiceOfEngineIsNotUnderstood) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    ASSERT_TRUE(draw(canvas, "his", bobs));
    const auto proposal = canvases().read(canvas)->proposals.front().id;
    shelf.reset();
    const auto chosen = readFile(file(".canvas-engine.json"), 1 << 16).value();
    for (const auto* selection : {"{", R"({"version":7})"}) {
        SCOPED_TRACE(selection);
        write(".canvas-engine.json", selection);
        startAgain();
        EXPECT_EQ(canvases().engine(), CanvasStorageEngine::snapshot);
        EXPECT_EQ(count(canvas), 1U);
        for (const auto& words :
             {canvases().read(canvas)->trouble, canvases().list().front().trouble, why(draw(canvas, "b")),
              why(canvases().approve(canvas, proposal, me, nullptr)),
              why(canvases().reject(canvas, proposal)),
              why(shelf->person.grant({.operation = "canvas.grant",
              .agent = "Bob",
              .canvas = canvas,
              .role = CanvasRole::editor}))})
            EXPECT_TRUE(holds(words, ".canvas-engine.json") && holds(words, "start the host again")) << words;
        const auto listed = shelf->person.list();
        ASSERT_EQ(listed.size(), 1U);
        EXPECT_EQ(listed[0].condition, CanvasCondition::logUnused);
        const auto fresh = made("Fresh");
        EXPECT_TRUE(draw(fresh, "c"));
        EXPECT_EQ(canvases().read(fresh)->trouble, "");
        ASSERT_TRUE(canvases().remove(fresh));
    }
    shelf.reset();
    write(".canvas-engine.json", chosen);
    startAgain();
    EXPECT_TRUE(draw(canvas, "b"));
    EXPECT_EQ(count(canvas), 2U);
    EXPECT_EQ(waiting(canvas), "his ");
}

TEST_P(CanvasLogCollectionsTests, ACanvasWithoutEventsWaitsForItsMoveAndKeepsItsScene) {
    const auto lost = made("Lost");
    ASSERT_TRUE(draw(lost, "a"));
    shelf.reset();
    ASSERT_TRUE(removeFile(file(lost + ".events.jsonl")));
    const auto scene = readFile(file(lost + ".excalidraw"), 1 << 20).value();
    write("dropped.excalidraw", scene);
    startAgain();
    for (const auto& id : {lost, std::string("dropped")}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(canvases().title(id));
        for (const auto& words :
             {canvases().read(id)->trouble, why(draw(id, "b")),
              why(canvases().approve(id, "none", me, nullptr)),
              why(shelf->person.grant(
                  {.operation = "canvas.grant", .agent = "Ada", .canvas = id, .role = CanvasRole::editor}))})
            EXPECT_TRUE(holds(words, "tarvo canvas migrate")) << words;
    }
    const auto listed = shelf->person.list();
    ASSERT_EQ(listed.size(), 2U);
    for (const auto& each : listed) {
        EXPECT_EQ(each.condition, CanvasCondition::noLog);
        EXPECT_TRUE(holds(each.state, "migrate")) << each.state;
    }
    shelf.reset();
    const CanvasCatalogue catalogue(paths, SystemClock());
    EXPECT_TRUE(
        holds(CanvasSurvey::of(catalogue, *catalogue.find("dropped", "")).listing().state, "migrate"));
    EXPECT_EQ(readFile(file(lost + ".excalidraw"), 1 << 20), scene);
    EXPECT_EQ(readFile(file("dropped.excalidraw"), 1 << 20), scene);

    CanvasFileStore files(paths.canvases());
    const SystemClock clock;
    const auto report = CanvasMigrator(files, clock, me).run(workspaceID, true);
    EXPECT_EQ(report.canvasesSeeded, 2U);
    EXPECT_TRUE(report.failures.empty());
    startAgain();
    for (const auto& id : {lost, std::string("dropped")}) {
        EXPECT_EQ(canvases().read(id)->trouble, "");
        EXPECT_TRUE(draw(id, "b"));
        EXPECT_EQ(count(id), 2U);
    }
}

TEST_P(CanvasCollectionsTests, AWorkspaceWhoseRestoreWasCutShortIsLookedAtOnly) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    ASSERT_TRUE(draw(canvas, "his", bobs));
    const auto proposal = canvases().read(canvas)->proposals.front().id;
    shelf.reset();
    write(".migration/restoring", "");
    const auto unfinished = ".tarvo-0123456789abcdef.tmp";
    for (const auto* name : {".tarvo-0123456789abcdef.tmp", "archive/.tarvo-0123456789abcdef.tmp",
                             ".migration/.tarvo-0123456789abcdef.tmp", ".tarvo-kept.tmp"})
        write(name, "half of");
    const auto files = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(file("")))
            found[entry.path()] = entry.is_regular_file() ? readFile(entry.path(), 1 << 20).value() : "/";
        return found;
    };
    startAgain();
    const auto before = files();
    for (const auto* directory : {".", "archive", ".migration"})
        EXPECT_FALSE(fs::exists(file(directory) / unfinished)) << directory;
    EXPECT_TRUE(fs::exists(file(".tarvo-kept.tmp")));

    const auto command = "tarvo canvas restore " + workspaceID.text();
    const auto notices = shelf->shelf.unfinishedRestores();
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_TRUE(holds(notices[0], "Workspace Here") && holds(notices[0], command)) << notices[0];
    EXPECT_EQ(count(canvas), 1U);
    const CanvasMaking another{.title = "Another", .provenance = {}, .grants = {}};
    for (const auto& words :
         {canvases().read(canvas)->trouble, canvases().list().front().trouble, why(draw(canvas, "b")),
          why(canvases().create(another)), why(canvases().approve(canvas, proposal, me, nullptr)),
          why(canvases().reject(canvas, proposal)), why(canvases().remove(canvas)), why(draw("missing", "b")),
          refusal(ada, "canvas_create_elements",
                  {{"canvasId", canvas},
                   {"elements", Json::array({{{"id", "b"}, {"type", "rectangle"}, {"x", 0}, {"y", 0}}})},
                   {"reason", "draw"}})})
        EXPECT_TRUE(holds(words, command)) << words;
    EXPECT_EQ(shelf->person.list().front().condition, CanvasCondition::restoreUnfinished);
    EXPECT_TRUE(holds(shelf->person.list().front().state, "needs restore"));
    EXPECT_TRUE(shelf->shelf.collection(otherWorkspaceID).create(another)) << "it is whole";
    EXPECT_EQ(files(), before);
    shelf.reset();

    const CanvasCatalogue catalogue(paths, SystemClock());
    ASSERT_FALSE(catalogue.notices().empty());
    EXPECT_TRUE(holds(catalogue.notices().front(), command));
    const auto found = *catalogue.find(canvas, "");
    EXPECT_EQ(CanvasSurvey::of(catalogue, found).condition, CanvasCondition::restoreUnfinished);
    EXPECT_FALSE(CanvasVerification::of(catalogue, found).isClean);
    EXPECT_TRUE(holds(CanvasVerification::of(catalogue, found).verdict, command));
    const SystemClock clock;
    EXPECT_TRUE(holds(why(CanvasWorkshop(paths, clock).undo(found, UUID{})), command));
    EXPECT_TRUE(holds(why(CanvasWorkshop(paths, clock).recover(found)), command));
}

TEST_P(CanvasCollectionsTests, NoRequestTakesTheKeyOfAnApprovalOrARevisionThatIsNotThereYet) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    const auto present = revision(canvas);
    const auto move = [&](std::int64_t expected) {
        return Json{{"canvasId", canvas}, {"elementIds", {"a"}},         {"dx", 1}, {"dy", 0},
                    {"reason", "move"},   {"expectedRevision", expected}};
    };
    auto keyed = move(present);
    keyed["idempotencyKey"] = "proposal:0123456789abcdef";
    EXPECT_TRUE(holds(refusal(ada, "canvas_move_elements", keyed), "must not begin with \"proposal:\""));
    for (const auto& agent : {ada, bob}) {
        const auto words = refusal(agent, "canvas_move_elements", move(999999));
        EXPECT_TRUE(holds(words, "canvas_get_state, and retry with revision " + std::to_string(present)))
            << words;
    }
    EXPECT_EQ(waiting(canvas), "");
    ASSERT_TRUE(draw(canvas, "b"));
    EXPECT_EQ(answer(bob, "canvas_move_elements", move(present)).at("revision"), revision(canvas));
    EXPECT_EQ(waiting(canvas), "a ");
    EXPECT_TRUE(canvases().approve(canvas, canvases().read(canvas)->proposals.front().id, me, nullptr));
}

TEST_P(CanvasCollectionsTests, ACanvasThatCouldNotBeDeletedIsToldToBeThere) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    write(".trash", "in the way");
    const auto refused = shelf->shelf.deleteCanvas(canvas, workspaceID);
    ASSERT_FALSE(refused);
    toldApart(refused.error(), ".trash");
    EXPECT_EQ(count(canvas), 1U);
    ASSERT_TRUE(removeFile(file(".trash")));
    EXPECT_EQ(shelf->shelf.deleteCanvas(canvas, workspaceID), MCPSurfaceCloseOutcome::closed);
    EXPECT_EQ(shelf->shelf.deleteCanvas(canvas, workspaceID), MCPSurfaceCloseOutcome::notFound);
}

TEST_P(CanvasCollectionsTests, ThePictureHasTheBackgroundOfItsSceneFile) {
    const auto canvas = made();
    shelf.reset();
    auto scene = *CanvasDocument::decode(readFile(file(canvas + ".excalidraw"), 1 << 20).value());
    scene.appState = JSONObject{{"viewBackgroundColor", "#abcdef"}};
    write(canvas + ".excalidraw", *scene.encoded());
    startAgain();
    ASSERT_TRUE(draw(canvas, "a"));
    const auto svg = answer(ada, "canvas_visualize", {{"canvasId", canvas}}).at("svg").get<std::string>();
    EXPECT_TRUE(holds(svg, "#abcdef") && holds(svg, "data-id=\"a\"")) << svg;
}

TEST_P(CanvasCollectionsTests, ACanvasThatCannotBeMadeIsToldWithItsReasonUntilOneCan) {
    const auto request =
        MCPCreateCanvasRequest{workspaceID, {ada.id, ada.name, "canvas_create", {1}}, "Plan", true};
    ASSERT_EQ(canvases().titles().size(), 0U);
    const auto directory = file("").parent_path();
    fs::rename(directory, directory.native() + "-away");
    std::ofstream(directory) << "in the way";
    toldApart(why(shelf->shelf.createCanvas(request)), workspaceID.text());
    EXPECT_EQ(canvases().titles().size(), 0U);
    fs::remove(directory);
    fs::rename(directory.native() + "-away", directory);
    EXPECT_EQ(why(shelf->shelf.createCanvas(request)), "");
    EXPECT_TRUE(shelf->shelf.repairs().empty());

    // Nobody makes a second of what they cannot see.
    fs::rename(directory, directory.native() + "-away");
    std::ofstream(directory) << "in the way";
    startAgain();
    toldApart(why(shelf->shelf.createCanvas(request)), workspaceID.text());
    toldApart(refusal(ada, "canvas_get_state", {{"canvasId", "any"}}), workspaceID.text());
}

TEST_P(CanvasLogCollectionsTests, ALogThatCannotBeWrittenToIsReadAndTriedAgain) {
    const auto canvas = made();
    ASSERT_TRUE(draw(canvas, "a"));
    const auto present = revision(canvas);
    shelf.reset();
    // A writer follows no link.
    const auto log = file(canvas + ".events.jsonl");
    fs::rename(log, file("elsewhere"));
    fs::create_symlink("elsewhere", log);
    startAgain();
    for (const auto* tool : {"canvas_get_state", "canvas_list_proposals", "canvas_visualize"}) {
        const auto seen = answer(ada, tool, {{"canvasId", canvas}});
        EXPECT_EQ(seen.at("revision"), present) << tool;
        EXPECT_TRUE(holds(seen.at("trouble").get<std::string>(), "cannot be written to")) << seen;
        EXPECT_FALSE(holds(seen.dump(), home.path().native())) << seen;
    }
    EXPECT_EQ(answer(ada, "canvas_query_region",
                     {{"canvasId", canvas}, {"x", 0}, {"y", 0}, {"width", 50}, {"height", 50}})
                  .at("totalCount"),
              1);
    const auto listed = shelf->person.list();
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].revision, present);
    EXPECT_EQ(listed[0].condition, CanvasCondition::readOnly);
    EXPECT_TRUE(holds(listed[0].trouble, log.native())) << listed[0].trouble;
    toldApart(why(draw(canvas, "b")), log.native());
    EXPECT_EQ(count(canvas), 1U);
    fs::remove(log);
    fs::rename(file("elsewhere"), log);
    ASSERT_TRUE(draw(canvas, "b"));
    EXPECT_EQ(revision(canvas), present + 1);
    EXPECT_EQ(canvases().list().front().trouble, "");
    EXPECT_TRUE(shelf->shelf.repairs().empty());
}

TEST_P(CanvasSceneCollectionsTests, WhateverStandsForASceneIsNamedWithTheHostStoppedToo) {
    const auto canvas = made();
    shelf.reset();
    const auto scene = file(canvas + ".excalidraw");
    fs::rename(scene, file("kept"));
    const std::pair<const char*, std::function<void()>> obstacles[] = {
        {"is a directory", [&] { fs::create_directory(scene); }},
        {"is a link", [&] { fs::create_symlink("kept", scene); }},
        {"no plain file", [&] { EXPECT_EQ(::mkfifo(scene.c_str(), 0600), 0); }},
        {scene.c_str(), [&] { write(canvas + ".excalidraw", ""); }}};
    for (const auto& [words, putThere] : obstacles) {
        SCOPED_TRACE(words);
        putThere();
        const CanvasCatalogue catalogue(paths, SystemClock());
        const auto found = catalogue.find("Plan", "");
        ASSERT_TRUE(found) << found.error();
        const auto survey = CanvasSurvey::of(catalogue, *found);
        EXPECT_EQ(survey.condition, CanvasCondition::unreadable);
        EXPECT_TRUE(holds(survey.listing().trouble, words)) << survey.trouble;
        EXPECT_FALSE(CanvasVerification::of(catalogue, *found).isClean);
        startAgain();
        EXPECT_TRUE(holds(canvases().list().front().trouble, words)) << canvases().list().front().trouble;
        shelf.reset();
        fs::remove(scene);
    }
}

/// A clock at which the first who asks while it is held stays until it is let go.
class HeldClock final : public Clock {
  public:
    [[nodiscard]] Milliseconds now() const override {
        std::unique_lock lock(mutex_);
        if (!std::exchange(isHeld_, false)) return {1};
        isWaiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return isFree_; });
        return {1};
    }
    void awaitHeld() const {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return isWaiting_; });
    }
    void letGo() const {
        const std::lock_guard lock(mutex_);
        isFree_ = true;
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool isHeld_ = true;
    mutable bool isWaiting_ = false;
    mutable bool isFree_ = false;
};

TEST_P(CanvasCollectionsTests, AWorkspaceThatIsBeingReadKeepsNobodyFromAnother) {
    const HeldClock clock;
    HostTroubles troubles;
    CanvasShelf slow(paths.canvases(), *shelf->directory, clock, troubles);
    auto first = std::async(std::launch::async, [&] { return &slow.collection(workspaceID); });
    clock.awaitHeld();
    auto same = std::async(std::launch::async, [&] { return &slow.collection(workspaceID); });
    auto other = std::async(std::launch::async, [&] { return &slow.collection(otherWorkspaceID); });
    EXPECT_EQ(other.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    clock.letGo();
    EXPECT_EQ(first.get(), same.get());
    EXPECT_NE(other.get(), &slow.collection(workspaceID));
}

}  // namespace
}  // namespace tarvo
