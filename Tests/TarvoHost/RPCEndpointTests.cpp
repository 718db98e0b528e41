#include <gtest/gtest.h>

#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/ProcessLedger.hpp"

namespace tarvo {
namespace {

const std::string listTools = R"({"method":"tools/list"})";

TEST(RPCEndpointTests, AdmitsOnlyWhoBelongsHere) {
    RunningHost running({}, [](const HostPaths& paths) {
        writeRoster(paths, {agentNamed("A"), agentNamed("B")});
    });
    const auto a = running.agent("A").credentials();
    const auto b = running.agent("B").credentials();
    const auto port = std::to_string(a.port);
    const auto own = "Host: 127.0.0.1:" + port + "\r\n";
    const auto token = "X-Tarvo-Agent-Token: " + a.token + "\r\n";
    const auto session = "X-Tarvo-Session: " + a.sessionID + "\r\n";
    auto almost = a.token;
    almost.back() = almost.back() == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string head;
        int status;
        std::string line = "POST /mcp/rpc HTTP/1.1";
    };
    const std::vector<Case> cases = {
        {"everything right", own + token + session, 200},
        {"by the other name", "Host: localhost:" + port + "\r\n" + token + session, 200},
        {"a page of its own", own + token + session + "Origin: http://127.0.0.1:" + port + "\r\n", 200},
        {"no host", token + session, 400},
        {"two hosts", own + own + token + session, 400},
        {"a name pointed at the loopback", "Host: evil.example:" + port + "\r\n" + token + session, 403},
        {"no port", "Host: 127.0.0.1\r\n" + token + session, 403},
        {"another port", "Host: 127.0.0.1:1\r\n" + token + session, 403},
        {"a longer port", "Host: 127.0.0.1:" + port + "0\r\n" + token + session, 403},
        {"a page of another origin", own + token + session + "Origin: http://evil.example\r\n", 403},
        {"a page without an origin", own + token + session + "Origin: null\r\n", 403},
        {"an empty origin", own + token + session + "Origin:\r\n", 403},
        {"another scheme", own + token + session + "Origin: https://127.0.0.1:" + port + "\r\n", 403},
        {"a longer origin", own + token + session + "Origin: http://127.0.0.1:" + port + ".evil.example\r\n",
         403},
        {"two origins",
         own + token + session + "Origin: http://127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n",
         403},
        {"no token", own + session, 401},
        {"an empty token", own + "X-Tarvo-Agent-Token:\r\n" + session, 401},
        {"almost the token", own + "X-Tarvo-Agent-Token: " + almost + "\r\n" + session, 401},
        {"the token twice", own + token + token + session, 401},
        {"no session", own + token, 401},
        {"an empty session", own + token + "X-Tarvo-Session:\r\n", 401},
        {"another agent's session", own + token + "X-Tarvo-Session: " + b.sessionID + "\r\n", 401},
        {"the session twice", own + token + session + session, 401},
        {"another place", own + token + session, 404, "POST / HTTP/1.1"},
        {"a place below", own + token + session, 404, "POST /mcp/rpc/ HTTP/1.1"},
        {"a query", own + token + session, 404, "POST /mcp/rpc?a HTTP/1.1"},
        {"the operator's place", own + token + session, 404, "POST /operator HTTP/1.1"},
        {"reading", own + token + session, 405, "GET /mcp/rpc HTTP/1.1"},
        {"asking whether a page may", own + token + session, 405, "OPTIONS /mcp/rpc HTTP/1.1"},
    };
    for (const auto& [name, head, status, line] : cases) {
        auto client = RawClient::onPort(running.host().port());
        client.send(line + "\r\n");
        client.send(head);
        client.send("Content-Length: " + std::to_string(listTools.size()) + "\r\n\r\n");
        client.send(listTools);
        const auto reply = client.reply();
        EXPECT_EQ(reply.status, status) << name;
        EXPECT_EQ((reply.head + reply.body).find(a.token), std::string::npos) << name;
        EXPECT_EQ(reply.head.find("Access-Control"), std::string::npos) << name;
    }
}

TEST(RPCEndpointTests, AnswersEveryBodyAndStaysWell) {
    RunningHost running;
    const auto agent = running.agent();
    const auto deep = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const auto callOf = [](const std::string& params) {
        return R"({"method":"tools/call","params":)" + params + "}";
    };
    struct Case {
        std::string body;
        int status;
        bool isError = false;
    };
    const std::vector<Case> cases = {
        {"", 400},
        {"{", 400},
        {"[]", 400},
        {"{}", 400},
        {listTools + "x", 400},
        {R"({"method":1})", 400},
        {R"({"method":"tools/list","method":"tools/call"})", 400},
        {"{\"method\":\"\xff\"}", 400},
        {R"({"method":"\ud800"})", 400},
        {deep(100'000), 400},
        {std::string(100'000, '['), 400},
        {callOf(R"({"name":"session_create","arguments":{"title":)" + deep(100'000) + "}}"), 400},
        {callOf(R"({"name":"a","arguments":{"title":"1","title":"2"}})"), 400},
        {R"({"method":"resources/list"})", 404},
        {R"({"method":"tools/list\u0000"})", 404},
        {callOf("null"), 200, true},
        {callOf("[]"), 200, true},
        {callOf("{}"), 200, true},
        {callOf(R"({"name":7})"), 200, true},
        {callOf(R"({"name":"session_create","arguments":[]})"), 200, true},
        {callOf(R"({"name":"no_such_tool","arguments":{}})"), 200, true},
        {callOf(R"({"name":"plan_status\u0000","arguments":{}})"), 200, true},
        {callOf(R"({"name":"plan_status"})"), 200},
        {callOf(R"({"name":"plan_status","arguments":null})"), 200},
        {callOf(R"({"name":"plan_status","arguments":{"n":123456789012345678901234567890,"m":-1e308}})"),
         200},
        {callOf(R"({"name":"plan_status","arguments":)" + std::string(60, '\t') + R"({"a":)" + deep(100) +
                "}}"),
         200},
        {callOf(R"({"name":"session_create","arguments":{"workingDirectory":"/\u0000"}})"), 200, true},
        {callOf(R"({"name":"bit_page_create","arguments":{"title":"a\u0000b","text":"\u0000"}})"), 200},
        {callOf(R"({"name":"canvas_create","arguments":{"title":"a\u0000b/../.."}})"), 200, true},
        {callOf(R"({"name":"canvas_delete","arguments":{"canvasId":7}})"), 200, true},
    };
    running.ask({.operation = "tools.policy", .tool = "canvas_delete", .policy = ToolPolicy::block});
    for (const auto& [body, status, isError] : cases) {
        const auto reply = agent.post(body);
        const auto shown = body.substr(0, 100);
        EXPECT_EQ(reply.status, status) << shown << reply.body;
        const auto json = Json::parse(reply.body, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << shown;
        EXPECT_EQ(json.value("isError", false), isError) << shown << reply.body;
    }
    EXPECT_EQ(agent.post(listTools).status, 200);
    EXPECT_EQ(running.ask({.operation = "status"}).at("panes")[0].at("title"), std::string("a\0b", 3));
}

TEST(RPCEndpointTests, ListsToolsAndAnswersCallsInTheProtocolsShapes) {
    RunningHost running({}, [](const HostPaths& paths) {
        writeRoster(paths, {agentNamed("A"), agentNamed("B")});
    });
    const auto agent = running.agent("A");
    running.ask({.operation = "tools.enable", .tool = "session_create", .agent = "A", .flag = false});
    const auto toolsOf = [&](const std::string& name) {
        std::map<std::string, Json> tools;
        const auto listed = Json::parse(running.agent(name).post(listTools).body);
        for (const auto& tool : listed.at("tools")) tools[tool.at("name")] = tool;
        return tools;
    };
    auto tools = toolsOf("A");
    EXPECT_FALSE(tools.contains("session_create"));
    EXPECT_TRUE(toolsOf("B").contains("session_create"));
    EXPECT_EQ(tools.size() + 1, toolsOf("B").size());
    EXPECT_EQ(tools["canvas_delete"]["inputSchema"]["type"], "object");
    EXPECT_EQ(tools["canvas_delete"]["inputSchema"]["required"], Json({"canvasId"}));
    EXPECT_EQ(tools["canvas_delete"]["annotations"],
              Json({{"destructiveHint", true}, {"readOnlyHint", false}}));
    EXPECT_EQ(tools["plan_status"]["annotations"],
              Json({{"destructiveHint", false}, {"readOnlyHint", true}}));
    EXPECT_TRUE(agent.call("session_create")
                    .isRefusedWith("The session_create capability is disabled for this agent."));

    const auto good = Json::parse(agent.post(AgentClient::callBody("plan_status", Json::object())).body);
    EXPECT_EQ(good.at("isError"), false);
    EXPECT_EQ(good.at("content").size(), 1U);
    EXPECT_EQ(good["content"][0]["type"], "text");
    EXPECT_EQ(Json::parse(good["content"][0]["text"].get<std::string>()), good.at("structuredContent"));
    const auto bad = Json::parse(agent.post(AgentClient::callBody("plan_end", Json::object())).body);
    EXPECT_EQ(bad, Json({{"content", {{{"text", "You have no open plan to close."}, {"type", "text"}}}},
                         {"isError", true}}));
}

/// The value of a variable in the environment that a process was started with.
std::string environmentOf(std::int64_t pid, const std::string& name) {
    const auto text = '\0' + readFile("/proc/" + std::to_string(pid) + "/environ", 1 << 20).value();
    const auto at = text.find('\0' + name + '=');
    if (at == std::string::npos) return "";
    const auto from = at + name.size() + 2;
    return text.substr(from, text.find('\0', from) - from);
}

TEST(RPCEndpointTests, AProvenSessionDecidesTheWorkspaceUnlessTheAgentIsPinned) {
    const WorkspaceRecord active{UUID::random(), "Active", {1}};
    const WorkspaceRecord other{UUID::random(), "Other", {1}};
    const auto free = agentNamed("Free");
    RunningHost running({}, [&](const HostPaths& paths) {
        EXPECT_TRUE(saveState(paths.workspaces(), WorkspaceList{{active, other}, active.id}));
        auto pinned = agentNamed("Pinned");
        pinned.workspaceID = other.id;
        auto lost = agentNamed("Lost");
        lost.workspaceID = UUID::random();
        writeRoster(paths, {free, pinned, lost});
    });
    const auto session = running.agent("Pinned").call("agent_launch", {{"agentId", free.id.text()}});
    ASSERT_TRUE(session.isOk()) << session;
    EXPECT_EQ(session.value["workspaceId"], other.id.text());
    const auto recorded =
        decodeJSON<std::vector<StartedProcess>>(readFile(running.paths().processes(), 1 << 20).value());
    ASSERT_TRUE(recorded && recorded->size() == 1);
    const auto pid = recorded->front().process.pid;
    const auto id = session.value["sessionId"].get<std::string>();
    // The system shows the environment a moment after the process.
    EXPECT_TRUE(eventually([&] { return environmentOf(pid, "TARVO_SESSION_ID") == id; }));
    EXPECT_EQ(environmentOf(pid, "TARVO_AGENT_HOME"), running.paths().agentHomes() / "Free");
    const auto origin = "X-Tarvo-Origin-Session: " + id + "\r\n";
    const auto proof = "X-Tarvo-Origin-Proof: " + environmentOf(pid, "TARVO_SESSION_PROOF") + "\r\n";
    const auto forged = "X-Tarvo-Origin-Proof: " + std::string(64, 'a') + "\r\n";
    const auto foreign = "X-Tarvo-Origin-Session: " + UUID::random().text() + "\r\n";

    const auto scopeOf = [&](const std::string& agent, const std::string& headers) {
        const auto listed = running.agent(agent).call("repo_list", Json::object(), headers);
        return listed.isOk() ? listed.value["workspaceId"].get<std::string>() : listed.refusal;
    };
    EXPECT_EQ(scopeOf("Free", ""), active.id.text());
    EXPECT_EQ(scopeOf("Free", origin + proof), other.id.text());
    EXPECT_EQ(scopeOf("Free", origin), active.id.text());
    EXPECT_EQ(scopeOf("Free", origin + forged), active.id.text());
    EXPECT_EQ(scopeOf("Free", foreign + proof), active.id.text());
    EXPECT_EQ(scopeOf("Lost", ""), active.id.text());
    // Another agent's session is none of its own, whatever it has got hold of.
    EXPECT_EQ(scopeOf("Lost", origin + proof), active.id.text());
    EXPECT_EQ(scopeOf("Pinned", ""), other.id.text());
    // A session that has ended vouches for nobody.
    EXPECT_TRUE(running.callApproved("Pinned", "session_close", {{"sessionId", id}}).isOk());
    EXPECT_EQ(scopeOf("Free", origin + proof), active.id.text());
}

}  // namespace
}  // namespace tarvo
