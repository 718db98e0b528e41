#include "TarvoHost/A2AEndpoint.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "MCP/TarvoPaths.hpp"
#include "Mesh/A2AProtocol.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

class A2AEndpointTests : public testing::Test {
  protected:
    A2AEndpointTests()
        : running_({}, [this](const HostPaths& paths) {
              for (const auto* name : {"Ada", "Bob"}) {
                  agents_.push_back(agentNamed(name, AgentAutonomyMode::auto_));
                  agents_.back().defaultProviderID = "claude";
              }
              agents_.push_back(agentNamed("Max", AgentAutonomyMode::plan));
              writeRoster(paths, agents_);
          }) {}

    [[nodiscard]] std::string token(const std::string& name) const {
        return Json::parse(
                   readFile(TarvoPaths::agentCredentialFile(running_.paths().agentHomes() / name), 4096)
                       .value())
            .at("agentToken");
    }
    [[nodiscard]] RawClient::Reply request(const std::string& line, const std::string& head,
                                           const std::string& body = "") {
        const auto port = std::to_string(running_.host().port());
        auto client = RawClient::onPort(running_.host().port());
        client.send(line + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + head +
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        return client.reply();
    }
    /// The response's object to a call of a method, with everything right in its head.
    Json call(const std::string& name, const std::string& method, const Json& params,
              const std::string& head = activating) {
        const auto body = Json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}.dump();
        const auto reply = request(
            "POST /a2a", "Authorization: Bearer " + token(name) + "\r\nA2A-Version: 1.0\r\n" + head, body);
        EXPECT_EQ(reply.status, 200);
        auto response = Json::parse(reply.body);
        EXPECT_EQ(response.at("id"), 7);
        return response;
    }
    static Json message(const std::string& text) {
        static int number = 0;
        return {{"messageId", "m" + std::to_string(++number)},
                {"role", "ROLE_USER"},
                {"parts", {{{"text", text}}}},
                {"metadata",
                 {{A2AExtensionRegistry::cascade,
                   {{"triggerDepth", 0},
                    {"rootTriggerId", "r"},
                    {"treeBudgetRemaining", {{"runs", 9}, {"credits", 9}}},
                    {"originHost", "localhost"},
                    {"hostPath", {"localhost"}}}}}}};
    }
    static std::string qualified(const std::string& method) {
        return std::string(A2AExtensionRegistry::tarvo) + "/" + method;
    }

    static inline const std::string activating =
        "A2A-Extensions: " + std::string(A2AExtensionRegistry::cascade) + "\r\n";
    std::vector<AgentRosterRecord> agents_;
    RunningHost running_;
};

TEST_F(A2AEndpointTests, AsksForTheTokenInEitherHeaderAndNeverForTwo) {
    const auto ada = token("Ada");
    const auto bob = token("Bob");
    const auto bearer = [](const std::string& value) { return "Authorization: Bearer " + value + "\r\n"; };
    const auto own = [](const std::string& value) { return "X-Tarvo-Agent-Token: " + value + "\r\n"; };
    const std::vector<std::pair<std::string, int>> cases = {
        {bearer(ada), 200},
        {own(ada), 200},
        {bearer(ada) + own(ada), 200},
        {bearer(ada) + own(bob), 401},
        {"", 401},
        {bearer(""), 401},
        {"Authorization: " + ada + "\r\n", 401},
        {bearer(ada) + bearer(bob), 401},
    };
    for (const auto& [head, status] : cases)
        EXPECT_EQ(request("POST /a2a", head, "{}").status, status) << head;
    for (const auto* line : {"POST /a2a/", "POST /a2a?x", "POST /a2a/tenant"})
        EXPECT_EQ(request(line, bearer(ada), "{}").status, 404) << line;
    EXPECT_EQ(request("GET /a2a", bearer(ada)).status, 405);
    EXPECT_EQ(request("POST /.well-known/agent-card.json", bearer(ada)).status, 405);
    EXPECT_EQ(request("POST /a2a", bearer(ada) + "Origin: http://evil.example\r\n", "{}").status, 403);
    EXPECT_EQ(
        Json::parse(request("GET /.well-known/agent-card.json?x=1&tenant=" + agents_[1].id.text(), "").body)
            .at("name"),
        "bob");
}

TEST_F(A2AEndpointTests, RefusesInTheProtocolsCodes) {
    const auto code = [](const Json& response) { return response.at("error").at("code").get<int>(); };
    const Json toBob{{"tenant", "bob"}, {"message", message("Hello")}};
    auto file = toBob;
    file["message"]["parts"] = {{{"raw", "AAAA"}}};
    auto damaged = toBob;
    damaged["message"]["metadata"][std::string(A2AExtensionRegistry::cascade)]["hostPath"] =
        std::vector<std::string>(65, "h");
    auto mail = toBob;
    mail["message"]["metadata"][std::string(A2AExtensionRegistry::mail)] = {{"subject", "s"},
                                                                            {"kind", "shout"}};
    auto bare = toBob;
    bare["message"].erase("metadata");
    EXPECT_EQ(code(call("Ada", "SendMessage", toBob, "")), -32008);
    EXPECT_EQ(code(call("Ada", "SendMessage", toBob, "A2A-Extensions: " + std::string(30'000, ',') + "\r\n")),
              -32008);
    EXPECT_EQ(code(call("Ada", "SendMessage", bare)), -32008);
    EXPECT_EQ(code(call("Ada", "SendMessage", file)), -32005);
    EXPECT_EQ(code(call("Ada", "SendMessage", damaged)), -32602);
    EXPECT_EQ(code(call("Ada", "SendMessage", mail)), -32602);
    EXPECT_EQ(code(call("Ada", "SendMessage", Json{{"message", message("Whom?")}})), -32602);
    EXPECT_EQ(code(call("Ada", "SendMessage", Json::array())), -32602);
    EXPECT_EQ(code(call("Ada", "GetTask", {{"id", "tasks/nothing"}})), -32001);
    EXPECT_EQ(code(call("Ada", "ListTasks", Json::object())), -32601);
    const auto self = call("Ada", "SendMessage", {{"tenant", "ada"}, {"message", message("Me")}});
    EXPECT_EQ(code(self), -32004);
    EXPECT_EQ(self.at("error").at("data").at(std::string(A2AExtensionRegistry::error)).at("code"),
              "loop_protection");
    // None of it reached anybody.
    EXPECT_EQ(call("Bob", qualified("ListPeers"), Json::object()).at("result").at("peers").size(), 2U);
    EXPECT_TRUE(running_.agent("Bob").call("agent_reply").value.at("mail").empty());
}

TEST_F(A2AEndpointTests, GoesThroughTheGateAndIntoTheAudit) {
    const auto blocked = call("Max", "SendMessage", {{"tenant", "bob"}, {"message", message("Hello")}});
    EXPECT_NE(blocked.at("error").at("message").get<std::string>().find("Plan mode"), std::string::npos);
    ASSERT_TRUE(
        call("Ada", "SendMessage", {{"tenant", "bob"}, {"message", message("Hello")}}).contains("result"));
    const auto audit = running_.audit();
    const auto count = std::count_if(audit.begin(), audit.end(), [](const AuditRecord& record) {
        return record.tool == "agent_reply" && record.outcome == "ok";
    });
    EXPECT_EQ(count, 1);
    // A person who allows one message allows neither a wider one nor one with a contract.
    auto withContract = message("Same");
    withContract["metadata"][std::string(A2AExtensionRegistry::tarvo)] = {
        {"taskEnvelope", {{"objective", "x"}}}};
    call("Ada", qualified("OriginateMessage"), {{"to", {"bob"}}, {"message", message("Same")}});
    call("Ada", qualified("OriginateMessage"), {{"to", {"bob"}}, {"message", withContract}});
    call("Ada", qualified("OriginateMessage"),
         {{"to", {"bob"}}, {"visibility", "room"}, {"message", message("Same")}});
    std::set<std::string> asked;
    for (const auto& record : running_.audit()) {
        if (record.tool == "agent_reply" && record.agentName == "Ada") asked.insert(record.argumentsDigest);
    }
    asked.erase("");
    EXPECT_EQ(asked.size(), 4U);
    withContract["contextId"] = UUID::random().text();
    EXPECT_NE(call("Ada", "SendMessage", {{"message", withContract}}).dump().find("hands over no task"),
              std::string::npos);
    running_.ask({.operation = "tools.enable", .tool = "agent_reply", .agent = "Ada", .flag = false});
    EXPECT_TRUE(
        call("Ada", "SendMessage", {{"tenant", "bob"}, {"message", message("Again")}}).contains("error"));
}

TEST_F(A2AEndpointTests, OriginatesToSeveralAndTellsOfEach) {
    const auto sent = call("Ada", qualified("OriginateMessage"),
                           {{"to", {"bob", "max", "nobody"}}, {"message", message("To all")}});
    const auto& deliveries = sent.at("result").at("deliveries");
    ASSERT_EQ(deliveries.size(), 3U);
    EXPECT_EQ(deliveries[0].at("delivered"), true);
    EXPECT_EQ(deliveries[0].at("task").at("status").at("state"), "TASK_STATE_SUBMITTED");
    EXPECT_EQ(deliveries[1].at("delivered"), false);
    EXPECT_EQ(deliveries[2].at("error").at("code"), -32602);
    const auto thread = deliveries[0].at("task").at("contextId").get<std::string>();
    auto answer = message("Here");
    answer["contextId"] = thread;
    const auto answered = call("Bob", "SendMessage", {{"message", answer}});
    EXPECT_EQ(answered.at("result").at("task").at("artifacts")[0].at("parts")[0].at("text"), "Here");
    EXPECT_EQ(answered.at("result").at("task").at("status").at("state"), "TASK_STATE_INPUT_REQUIRED");
    EXPECT_TRUE(call("Bob", "SendMessage", {{"message", answer}}).contains("error"));
}

}  // namespace
}  // namespace tarvo
