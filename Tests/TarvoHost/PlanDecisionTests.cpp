#include <gtest/gtest.h>

#include <future>

#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

Json plans(const RunningHost& running) {
    return running.ask({.operation = "plans"});
}

Json stepsOf(const Json& plan) {
    Json steps = Json::array();
    for (const auto& step : plan.at("steps"))
        steps.push_back(step.at("tool").get<std::string>() + " " + step.at("outcome").get<std::string>());
    return steps;
}

TEST(PlanDecisionTests, ACancelledPlanRefusesWritesUntilThePersonDismissesIt) {
    RunningHost running({.approvalTiming = {.wait = std::chrono::milliseconds(50)}});
    const auto agent = running.agent();
    EXPECT_TRUE(agent.call("plan_begin", {{"intent", "Set up"}, {"steps", {"a", "b"}}}).isOk());
    EXPECT_TRUE(
        agent.call("plan_begin", {{"intent", "Another"}}).isRefusedWith("You already have a plan open"));
    EXPECT_TRUE(agent.call("bit_page_create", {{"title", "One"}}).isOk());
    EXPECT_TRUE(
        agent.call("bit_page_create", {{"title", std::string(201, 'x')}}).isRefusedWith("title must be"));
    const auto id = plans(running)[0].at("id").get<std::string>();
    running.ask({.operation = "plan.rollback", .id = id}, 409);
    running.ask({.operation = "plan.dismiss", .id = id}, 409);
    running.ask({.operation = "plan.cancel", .id = "nonsense"}, 409);
    running.ask({.operation = "plan.cancel", .id = id});
    running.ask({.operation = "plan.cancel", .id = id}, 409);

    // Not even a plan of its own gets the agent out of it, nor a restart of the host.
    running.stop();
    EXPECT_EQ(running.start(), "");
    const auto back = running.agent();
    for (const auto* tool : {"bit_page_create", "session_close", "plan_begin", "plan_end"}) {
        EXPECT_TRUE(back.call(tool).isRefusedWith(
            std::string(tool) + " was not run: the user cancelled the plan you are in the middle of."));
    }
    const auto status = back.call("plan_status");
    EXPECT_EQ(status.value["open"], false);
    EXPECT_EQ(status.value["state"], "cancelled");
    EXPECT_EQ(stepsOf(plans(running)[0]), Json({"bit_page_create executed", "bit_page_create refused",
                                                "bit_page_create cancelled", "session_close cancelled"}));
    running.ask({.operation = "plan.dismiss", .id = id});
    EXPECT_TRUE(back.call("bit_page_create", {{"title", "Two"}}).isOk());
    EXPECT_EQ(back.call("plan_status").value["open"], false);
    EXPECT_TRUE(plans(running).empty());
}

TEST(PlanDecisionTests, ACancellationDuringTheWaitForApprovalOutweighsTheApproval) {
    RunningHost running;
    const auto agent = running.agent();
    const auto page = agent.call("bit_page_create").value["id"];
    EXPECT_TRUE(agent.call("plan_begin", {{"intent", "Close"}}).isOk());
    auto call = std::async(std::launch::async, [&] {
        return agent.call("session_close", {{"sessionId", page}});
    });
    const auto asked = running.approvals(1)[0];
    running.ask({.operation = "plan.cancel", .id = plans(running)[0].at("id")});
    running.decide(asked, true);
    EXPECT_TRUE(call.get().isRefusedWith("the user cancelled the plan"));
    EXPECT_EQ(running.ask({.operation = "status"}).at("panes").size(), 1U);
}

TEST(PlanDecisionTests, RollingBackUndoesWhatTheRunMadeAndNothingElse) {
    RunningHost running;
    const auto agent = running.agent();
    const auto before = agent.call("canvas_create", {{"title", "Old"}}).value["id"].get<std::string>();
    EXPECT_TRUE(agent.call("plan_begin", {{"intent", "Set up"}}).isOk());
    EXPECT_TRUE(agent.call("plan_status").isOk());
    const auto reused = agent.call("canvas_create", {{"title", "Old"}});
    EXPECT_EQ(reused.value["id"], before);
    const auto canvas = agent.call("canvas_create", {{"title", "New"}}).value["id"].get<std::string>();
    const auto page = agent.call("bit_page_create", {{"title", "Page"}}).value["id"].get<std::string>();
    const auto shell = agent.call("session_create").value["id"].get<std::string>();
    // What is gone already is told and keeps nothing from being undone.
    EXPECT_TRUE(running.callApproved("Agent", "session_close", {{"sessionId", page}}).isOk());
    const auto id = plans(running)[0].at("id").get<std::string>();
    running.ask({.operation = "plan.cancel", .id = id});
    const auto lines = running.ask({.operation = "plan.rollback", .id = id}).at("lines");
    EXPECT_EQ(lines[0], "undone: session_create of " + shell);
    EXPECT_EQ(lines[1],
              "not undone: bit_page_create of " + page + ": No session with id " + page + " in this app.");
    EXPECT_EQ(lines[2], "undone: canvas_create of " + canvas);
    EXPECT_EQ(lines.back(), "Plan " + id + " is rolled back.");
    const auto status = running.ask({.operation = "status"});
    // The preview of the canvas that the run did not make.
    ASSERT_EQ(status.at("panes").size(), 1U);
    EXPECT_EQ(status["panes"][0]["title"], "Old");
    ASSERT_EQ(status.at("canvases").size(), 1U);
    EXPECT_EQ(status["canvases"][0]["id"], before);
    EXPECT_EQ(agent.call("plan_status").value["state"], "rolled_back");
    EXPECT_TRUE(agent.call("bit_page_create").isRefusedWith("was not run"));
    running.ask({.operation = "plan.rollback", .id = id}, 409);
    std::size_t undone = 0;
    for (const auto& record : running.audit())
        undone += record.decision == "rollback" && record.outcome == "ok";
    EXPECT_EQ(undone, 2U);
}

TEST(PlanDecisionTests, AnAgentThatOnlyCollectsLeavesItsCallsInItsPlan) {
    const auto collecting = agentNamed("Collecting", AgentAutonomyMode::planCollect);
    RunningHost running({}, [&](const HostPaths& paths) {
        writeRoster(paths, {collecting});
        MCPPlanRun run;
        run.id = "p1";
        run.agentID = collecting.id;
        EXPECT_TRUE(saveState(paths.planRuns(), std::vector{run}));
    });
    const auto agent = running.agent("Collecting");
    const auto result = agent.call("session_create", {{"title", "T"}});
    EXPECT_EQ(result.refusal,
              "session_create was recorded into this agent's plan instead of being executed, "
              "because the agent is in Plan (collect) mode.");
    EXPECT_TRUE(agent.call("plan_status").isOk());
    const auto plan = plans(running)[0];
    EXPECT_EQ(stepsOf(plan), Json({"session_create collected"}));
    EXPECT_EQ(plan["steps"][0]["summary"], "session_create title=\"T\"");
    EXPECT_TRUE(running.ask({.operation = "status"}).at("panes").empty());
}

TEST(PlanDecisionTests, AnAgentThatKeepsRunningIntoRefusalsDoesNotFillTheDisk) {
    RunningHost running;
    const auto agent = running.agent();
    EXPECT_TRUE(agent.call("plan_begin", {{"intent", "Loop"}}).isOk());
    running.ask({.operation = "plan.cancel", .id = plans(running)[0].at("id")});
    auto client = RawClient::onPort(running.host().port());
    const auto request = agent.request(AgentClient::callBody("bit_page_create", {{"title", "again"}}));
    for (int i = 0; i < 1500; ++i) {
        client.send(request);
        ASSERT_EQ(client.reply().status, 200);
    }
    EXPECT_EQ(plans(running)[0].at("steps").size(), 1000U);
}

}  // namespace
}  // namespace tarvo
