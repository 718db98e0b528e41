#include <gtest/gtest.h>

#include "MCP/Tools/MCPCreationToolLogic.hpp"
#include "MCP/Tools/MCPPlanRollback.hpp"
#include "MCP/Tools/MCPPlanToolLogic.hpp"

namespace tarvo {
namespace {

using State = MCPPlanRun::State;

MCPPlanStep step(std::string tool, MCPPlanStep::Outcome outcome = MCPPlanStep::Outcome::executed,
                 std::optional<std::string> surfaceID = std::nullopt) {
    MCPPlanStep made;
    made.id = "s";
    made.tool = std::move(tool);
    made.outcome = outcome;
    made.surfaceID = std::move(surfaceID);
    return made;
}

MCPPlanRun runOf(State state, std::size_t declared, std::vector<MCPPlanStep> steps) {
    MCPPlanRun run;
    run.id = "p";
    run.intent = "Set up";
    run.state = state;
    run.declaredSteps.assign(declared, "do");
    for (auto& each : steps) run.record(std::move(each));
    return run;
}

MCPCallerIdentity caller() {
    MCPCallerIdentity identity;
    identity.workspaceID = UUID{};
    return identity;
}

std::string refusal(const JSONObject& arguments) {
    const auto identity = caller();
    const auto request = MCPPlanToolLogic::decodeBegin(arguments, &identity);
    return request ? "" : *request.error().errorMessage();
}

TEST(MCPPlanRunTests, ProgressIsToldByState) {
    const auto refused = step("t", MCPPlanStep::Outcome::refused);
    const std::pair<MCPPlanRun, const char*> cases[] = {
        {runOf(State::running, 3, {}), "step 1 of 3"},
        {runOf(State::running, 3, {5, step("t")}), "step 3 of 3"},
        {runOf(State::running, 0, {step("t"), refused}), "1 step done"},
        {runOf(State::running, 0, {refused}), "0 steps done"},
        {runOf(State::completed, 3, {step("t")}), "done — 1 of 1 step ran"},
        {runOf(State::completed, 0, {step("t"), refused}), "done — 1 of 2 steps ran"},
        {runOf(State::cancelled, 3, {step("t"), step("t", MCPPlanStep::Outcome::cancelled)}),
         "cancelled after 1 step"},
        {runOf(State::cancelled, 3, {}), "cancelled after 0 steps"},
        {runOf(State::rolledBack, 3, {step("t")}), "rolled back"},
    };
    for (const auto& [run, label] : cases) EXPECT_EQ(run.progressLabel(), label);
}

TEST(MCPPlanRunTests, WireAndStoredFormsHaveTheirOwnKeys) {
    auto run =
        runOf(State::cancelled, 1,
              {step("a", MCPPlanStep::Outcome::executed, "x"), step("b", MCPPlanStep::Outcome::collected)});
    run.agentName = "Ada";
    run.startedAtMS = {1'795'556'524'123};
    run.cancelledAtMS = Milliseconds{5};
    EXPECT_EQ(JSONValue(run.wireForm()).serialized(),
              R"({"attempted":2,"declaredSteps":["do"],"executed":1,"intent":"Set up","planId":"p",)"
              R"("progress":"cancelled after 1 step","state":"cancelled","steps":[)"
              R"({"outcome":"executed","summary":"","surfaceId":"x","tool":"a"},)"
              R"({"outcome":"collected","summary":"","surfaceId":null,"tool":"b"}]})");
    EXPECT_EQ(encodeJSON(run),
              R"({"agentID":"00000000-0000-0000-0000-000000000000","agentName":"Ada","cancelledAtMS":5,)"
              R"("declaredSteps":["do"],"id":"p","intent":"Set up","startedAtMS":1795556524123,)"
              R"("state":"cancelled","steps":[)"
              R"({"atMS":0,"id":"s","outcome":"executed","summary":"","surfaceID":"x","tool":"a"},)"
              R"({"atMS":0,"id":"s","outcome":"collected","summary":"","tool":"b"}]})");
    EXPECT_EQ(decodeJSON<MCPPlanRun>(encodeJSON(run)), run);
}

TEST(MCPPlanToolLogicTests, TheSchemasTellTheLimitThatIsKept) {
    EXPECT_EQ(MCPPlanToolLogic::toolNames(), (MCPToolNames{"plan_begin", "plan_end", "plan_status"}));
    const auto& begin = MCPPlanToolLogic::toolSchemas().front();
    EXPECT_EQ(begin.input.required, std::vector<std::string>{"intent"});
    EXPECT_EQ(begin.input.properties.at(1).description,
              "The steps you intend to take, in order, as short strings. Up to 20. What actually happens is "
              "recorded separately and shown next to this, so an honest list is worth more to you than an "
              "optimistic one.");
    EXPECT_EQ(MCPPlanToolLogic::toolSchemas().at(2).sideEffects, MCPToolSideEffect::read);
}

TEST(MCPPlanToolLogicTests, BeginRefusesInOrder) {
    EXPECT_EQ(*MCPPlanToolLogic::decodeBegin({}, nullptr).error().errorMessage(), "Unknown agent.");
    EXPECT_EQ(
        refusal({{"intent", " \n"}, {"steps", JSONArray(21, 1)}}),
        "intent is required: one line describing what you are about to do, written for the user to read.");
    EXPECT_EQ(refusal({{"intent", std::string(201, 'x')}}),
              "intent must be at most 200 characters. It is shown in a banner, not a log.");
    // Too many is told before any of them is read.
    EXPECT_EQ(refusal({{"intent", "x"}, {"steps", JSONArray(21, 1)}}),
              "a plan may announce at most 20 steps; 21 is a log, not a plan a person can read.");
    EXPECT_EQ(refusal({{"intent", "x"}, {"steps", JSONArray{std::string(121, 'x'), 1}}}),
              "every entry in steps must be a string.");
    EXPECT_EQ(refusal({{"intent", "x"}, {"steps", JSONArray{"a", std::string(121, 'x')}}}),
              "each step must be at most 120 characters.");
}

TEST(MCPPlanToolLogicTests, BeginTrimsAndDropsBlankSteps) {
    std::string family;  // a character of 25 bytes
    for (int i = 0; i < 120; ++i) family += "👨‍👩‍👧‍👦";
    JSONArray steps(17, " " + family + "\n");
    steps.insert(steps.begin() + 5, 3, "  ");
    const auto identity = caller();
    const auto request =
        MCPPlanToolLogic::decodeBegin({{"intent", "  Set up "}, {"steps", steps}}, &identity);
    ASSERT_TRUE(request) << *request.error().errorMessage();
    EXPECT_EQ(*request, (MCPBeginPlanRequest{UUID{}, "Set up", std::vector<std::string>(17, family)}));
    EXPECT_TRUE(MCPPlanToolLogic::decodeBegin({{"intent", "x"}}, &identity)->steps.empty());
}

TEST(MCPPlanToolLogicTests, AnswersCarryTheRunAndWhatItMeans) {
    const auto status = MCPPlanToolLogic::respondToStatus(std::nullopt);
    ASSERT_NE(status.payload(), nullptr);
    EXPECT_EQ(*status.payload()->find("open"), false);
    EXPECT_EQ(status.payload()->size(), 2U);

    const std::tuple<State, bool, std::string_view> states[] = {
        {State::running, true, "This plan is running: step 1 of 2."},
        {State::completed, false, "This plan is closed: done — 0 of 0 steps ran."},
        {State::cancelled, false,
         "The user CANCELLED this plan. Your writes are being refused; your reads still work. Do not retry "
         "the "
         "refused calls. Tell the user what did and did not happen, and ask what they want instead."},
        {State::rolledBack, false,
         "The user cancelled this plan and rolled it back: the surfaces it created have been removed. Do not "
         "recreate them without being asked. Tell the user what was undone."}};
    for (const auto& [state, open, detail] : states) {
        const auto outcome = MCPPlanToolLogic::respondToStatus(runOf(state, 2, {}));
        EXPECT_EQ(*outcome.payload()->find("open"), open);
        EXPECT_EQ(*outcome.payload()->find("detail"), detail);
        EXPECT_EQ(*outcome.payload()->find("planId"), "p");
    }
    EXPECT_EQ(
        *MCPPlanToolLogic::respondToEnd(runOf(State::completed, 0, {step("t")})).payload()->find("detail"),
        "Plan closed. done — 1 of 1 step ran");
    EXPECT_EQ(*MCPPlanToolLogic::respondToEnd(std::nullopt).errorMessage(),
              "You have no open plan to close.");
    EXPECT_TRUE(MCPPlanToolLogic::respondToBegin(std::nullopt)
                    .errorMessage()
                    ->starts_with("You already have a plan open. Close it with plan_end"));
    EXPECT_TRUE(
        MCPPlanToolLogic::cancelledRefusal("x").errorMessage()->starts_with("x was not run: the user"));
}

TEST(MCPPlanRollbackTests, UndoesTheNewestFirstAndListsWhatItCannot) {
    const auto run =
        runOf(State::cancelled, 0,
              {step("canvas_create", MCPPlanStep::Outcome::executed, "c"), step("session_arrange"),
               step("session_create", MCPPlanStep::Outcome::refused, "never"),
               step("session_create", MCPPlanStep::Outcome::executed, "s"), step("bit_page_create"),
               step("odd_create", MCPPlanStep::Outcome::executed, "o"), step("session_update"),
               step("browser_focus"), step("settings_set")});
    const auto inverseFor = [](std::string_view tool) -> std::optional<std::string_view> {
        return tool == "odd_create" ? "odd_close" : MCPCreationToolLogic::inverseTool(tool);
    };
    const auto plan = MCPPlanRollback::plan(run, inverseFor);
    EXPECT_EQ(plan.undos, (std::vector<MCPPlanUndo>{{"session_close", "sessionId", "s", "session_create"},
                                                    {"canvas_delete", "canvasId", "c", "canvas_create"}}));
    EXPECT_EQ(
        plan.notReversible,
        (std::vector<MCPPlanRollbackPlan::NotReversible>{
            {"settings_set", "this tool declares no inverse, so what it changed stays changed"},
            {"browser_focus", "it only moved the selection, which the user has since been free to change"},
            {"session_update",
             "the pane's previous title is not recorded before it is replaced, so the old name cannot be put "
             "back automatically — call session_update again with it"},
            {"odd_create",
             "its inverse odd_close takes an argument this rollback does not know how to supply"},
            {"bit_page_create", "it reported no id for what it created, so there is nothing to name"},
            {"session_arrange",
             "arrangement is not recorded before it changes, so the previous layout cannot be restored"}}));
}

}  // namespace
}  // namespace tarvo
