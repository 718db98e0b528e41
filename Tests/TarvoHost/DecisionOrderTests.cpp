#include <gtest/gtest.h>

#include <future>

#include "Eventually.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

using std::chrono::milliseconds;

const Host::Request hasty{.approvalTiming = {.wait = milliseconds(50)}};

/// A page to close: quickly made, and closing it needs a person.
std::string makePage(const AgentClient& agent) {
    const auto page = agent.call("bit_page_create", {{"title", "Page \"1\""}});
    EXPECT_TRUE(page.isOk()) << page;
    return page.value["id"];
}

std::vector<AuditRecord> auditOf(const RunningHost& running, const std::string& tool) {
    auto records = running.audit();
    std::erase_if(records, [&](const AuditRecord& record) { return record.tool != tool; });
    return records;
}

TEST(DecisionOrderTests, TheGateComesFirstAndReadsAlwaysRun) {
    RunningHost running({}, [](const HostPaths& paths) {
        writeRoster(paths, {agentNamed("Planning", AgentAutonomyMode::plan),
                            agentNamed("Auto", AgentAutonomyMode::auto_)});
    });
    const auto planning = running.agent("Planning");
    EXPECT_TRUE(planning.call("plan_status").isOk());
    // The mode outranks what is wrong with the arguments, and an old name is weighed as the present one.
    EXPECT_TRUE(planning.call("bit_create", {{"title", std::string(300, 'x')}})
                    .isRefusedWith("bit_page_create performs a write action and this agent is in Plan mode"));
    EXPECT_TRUE(planning.call("session_close").isRefusedWith("is a destructive action") ||
                planning.call("session_close").isRefusedWith("performs a destructive action"));
    EXPECT_TRUE(planning.call("nonsense").isRefusedWith("Unknown tool: nonsense"));

    const auto agent = running.agent("Auto");
    const auto policy = [&](std::optional<ToolPolicy> chosen) {
        running.ask({.operation = "tools.policy", .tool = "bit_page_create", .policy = chosen});
    };
    policy(ToolPolicy::block);
    EXPECT_TRUE(
        agent.call("bit_page_create").isRefusedWith("bit_page_create is blocked by your tool policy"));
    policy(ToolPolicy::ask);
    EXPECT_TRUE(running.callApproved("Auto", "bit_page_create", {{"title", "asked"}}).isOk());
    policy(std::nullopt);
    EXPECT_TRUE(agent.call("bit_create", {{"title", "free"}}).isOk());
    running.ask({.operation = "tools.policy", .tool = "nonsense", .policy = ToolPolicy::ask}, 409);

    std::vector<std::string> lines;
    for (const auto& record : running.audit())
        lines.push_back(record.event + " " + record.tool + " " + record.decision + " " + record.outcome);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "call plan_status allow ok", "call bit_page_create blocked not run",
                         "call session_close blocked not run", "call session_close blocked not run",
                         "call nonsense refused not run", "call bit_page_create blocked not run",
                         "begin bit_page_create approved ", "end bit_page_create approved ok",
                         "begin bit_page_create allow ", "end bit_page_create allow ok"}));
}

TEST(DecisionOrderTests, ACallApprovedWhileItWaitsRunsOnce) {
    RunningHost running;
    const auto agent = running.agent();
    const auto page = makePage(agent);
    auto call = std::async(std::launch::async, [&] {
        return agent.call("session_close", {{"sessionId", page}});
    });
    const auto asked = running.approvals(1)[0];
    EXPECT_EQ(asked["tool"], "session_close");
    EXPECT_EQ(asked["agent"], "Agent");
    EXPECT_EQ(asked["summary"], "session_close sessionId=\"" + page + "\" (\"Page \\\"1\\\"\")");
    EXPECT_NE(asked["reason"].get<std::string>().find("destructive"), std::string::npos);
    EXPECT_EQ(asked["state"], "pending");
    EXPECT_EQ(asked["isAwaited"], true);
    EXPECT_EQ(running.ask({.operation = "status"}).at("pendingApprovals"), 1);
    running.decide(asked, true);
    const auto result = call.get();
    EXPECT_TRUE(result.isOk()) << result;
    EXPECT_EQ(result.value["closed"], true);
    running.decide(asked, true, 409);
    running.approvals(0);
    const auto records = auditOf(running, "session_close");
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].approval, asked["id"]);
    EXPECT_EQ(records[0].call, records[1].call);
    EXPECT_EQ(records[1].outcome, "ok");
}

TEST(DecisionOrderTests, WhatThePersonReadsIsOneLineThatTheAgentCannotForge) {
    RunningHost running(hasty);
    Json arguments{{"sessionId", "a\n\x1b[2J\"" + std::string(10'000, 'x')},
                   {"\n\x1b[2Jid=\"approved\"", 1},
                   {"zz", "made up"}};
    for (int i = 0; i < 1000; ++i) arguments["more" + std::to_string(i)] = i;
    EXPECT_TRUE(running.agent()
                    .call("session_close", arguments, "X-Tarvo-Client: " + std::string(20'000, 'c') + "\r\n")
                    .isRefusedWith("was not run yet"));
    EXPECT_EQ(running.approvals(1)[0]["summary"],
              "session_close sessionId=\"a\\n\\u001b[2J\\\"" + std::string(73, 'x') + "…\"");
    EXPECT_EQ(running.audit().back().client, std::string(200, 'c'));
}

TEST(DecisionOrderTests, AnUndecidedCallIsToldHowToRejoinAndThenRunsOnce) {
    RunningHost running(hasty, [](const HostPaths& paths) {
        writeRoster(paths, {agentNamed("A"), agentNamed("B")});
    });
    const auto agent = running.agent("A");
    const auto page = makePage(agent);
    const Json arguments{{"sessionId", page}, {"note", 1}};
    const auto first = agent.call("session_close", arguments);
    const auto asked = running.approvals(1)[0];
    const auto id = asked["id"].get<std::string>();
    EXPECT_EQ(
        first.refusal,
        "session_close was not run yet: it waits for a person's approval in TARVO as request " + id +
            ". The request stands for another 10 minutes. Ask the person to decide it (tarvo approvals), "
            "then call session_close again with the same arguments: that rejoins this request, and once "
            "approved the call runs, once. Other arguments make another request.");
    EXPECT_EQ(asked["isAwaited"], false);
    // The same again, its members in another order, is the same request.
    const auto body = R"({"method":"tools/call","params":{"arguments":{"sessionId":")" + page +
                      R"(","note":1.0},"name":"session_close"}})";
    EXPECT_NE(agent.post(body).body.find(id), std::string::npos);
    running.decide(asked, true);
    EXPECT_TRUE(agent.call("session_close", {{"sessionId", page}}).isRefusedWith("was not run yet"));
    EXPECT_TRUE(running.agent("B").call("session_close", arguments).isRefusedWith("was not run yet"));
    const auto ran = agent.call("session_close", arguments);
    EXPECT_TRUE(ran.isOk()) << ran;
    const auto again = agent.call("session_close", arguments);
    EXPECT_TRUE(again.isRefusedWith("was not run yet"));
    EXPECT_FALSE(again.isRefusedWith(id));
    EXPECT_EQ(running.approvals(3).size(), 3U);
}

TEST(DecisionOrderTests, ARejectionIsADecisionAndIsRemembered) {
    RunningHost running;
    const auto agent = running.agent();
    const Json arguments{{"sessionId", makePage(agent)}};
    auto call = std::async(std::launch::async, [&] { return agent.call("session_close", arguments); });
    const auto asked = running.approvals(1)[0];
    running.decide(asked, false);
    EXPECT_TRUE(
        call.get().isRefusedWith("session_close was not run: the person rejected it in TARVO (request " +
                                 asked["id"].get<std::string>() + ")"));
    EXPECT_TRUE(agent.call("session_close", arguments).isRefusedWith("the person rejected it"));
    running.decide(asked, true, 409);
    EXPECT_EQ(running.ask({.operation = "status"}).at("panes").size(), 1U);
    for (const auto& record : auditOf(running, "session_close")) EXPECT_EQ(record.decision, "rejected");
}

TEST(DecisionOrderTests, ACallWhoseClientHasGoneIsWithdrawn) {
    RunningHost running;
    const auto agent = running.agent();
    const auto page = makePage(agent);
    auto client = RawClient::onPort(running.host().port());
    client.send(agent.request(AgentClient::callBody("session_close", {{"sessionId", page}})));
    const auto asked = running.approvals(1)[0];
    client.close();
    running.approvals(0);
    running.decide(asked, true, 409);
    EXPECT_TRUE(eventually([&] { return auditOf(running, "session_close").size() == 1; }));
    EXPECT_EQ(auditOf(running, "session_close")[0].decision, "withdrawn");
    EXPECT_EQ(running.ask({.operation = "status"}).at("panes").size(), 1U);
}

/// Calls that wait for a person, each about something else.
std::vector<RawClient> askingClients(const AgentClient& agent, std::size_t count) {
    std::vector<RawClient> clients;
    for (std::size_t i = 0; i < count; ++i) {
        clients.push_back(RawClient::onPort(static_cast<std::uint16_t>(agent.credentials().port)));
        EXPECT_TRUE(clients.back().send(
            agent.request(AgentClient::callBody("session_close", {{"sessionId", UUID::random().text()}}))));
    }
    return clients;
}

TEST(DecisionOrderTests, AnAgentThatAsksWithoutEndKeepsNobodyElseWaiting) {
    RunningHost running({}, [](const HostPaths& paths) { writeRoster(paths, {agentNamed("A")}); });
    auto waiting = askingClients(running.agent("A"), 300);
    EXPECT_TRUE(eventually([&] { return auditOf(running, "session_close").size() == 268; }));
    EXPECT_EQ(running.approvals(32).size(), ApprovalDesk::maxOpenPerAgent);
    EXPECT_TRUE(running.agent("A")
                    .call("session_close")
                    .isRefusedWith("session_close was not run: 32 of your requests already wait for a "
                                   "person's approval in TARVO"));
    EXPECT_TRUE(running.agent("A").call("plan_status").isOk());
    waiting.clear();
    running.approvals(0);
    EXPECT_TRUE(
        running.callApproved("A", "session_close", {{"sessionId", "x"}}).isRefusedWith("must be a UUID"));
}

TEST(DecisionOrderTests, ThePersonGetsInHoweverManyCallsWait) {
    RunningHost running({}, [](const HostPaths& paths) {
        std::vector<AgentRosterRecord> agents;
        for (int i = 0; i < 9; ++i) agents.push_back(agentNamed("Agent-" + std::to_string(i)));
        writeRoster(paths, agents);
    });
    std::vector<std::vector<RawClient>> waiting;
    for (int i = 0; i < 9; ++i)
        waiting.push_back(askingClients(running.agent("Agent-" + std::to_string(i)), 32));
    running.decide(running.approvals(256)[0], false);
}

TEST(DecisionOrderTests, AHostThatStopsLetsItsWaitingCallsGo) {
    RunningHost running;
    const auto agent = running.agent();
    auto call = std::async(std::launch::async, [&] {
        return agent.call("session_close", {{"sessionId", "x"}});
    });
    running.approvals(1);
    running.stop();
    const auto result = call.get();
    EXPECT_TRUE(result.status == 0 || result.isRefusedWith("TARVO is shutting down")) << result;
    EXPECT_EQ(auditOf(running, "session_close").at(0).decision, "withdrawn");
}

TEST(DecisionOrderTests, TwoCallsForTheSameTitleMakeOneCanvas) {
    RunningHost running;
    const auto agent = running.agent();
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < 5; ++i) {
        calls.push_back(std::async(std::launch::async, [&] {
            return agent.call("canvas_create", {{"title", "Shared"}});
        }));
    }
    std::set<std::string> ids;
    for (auto& call : calls) ids.insert(call.get().value["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 1U);
    EXPECT_TRUE(agent.call("canvas_create").isRefusedWith("Creation rate limit reached"));
    const auto records = auditOf(running, "canvas_create");
    EXPECT_EQ(records.back().outcome, "refused");
}

}  // namespace
}  // namespace tarvo
