#include "RunningHost.hpp"

#include <future>
#include <ostream>

#include "Eventually.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

std::ostream& operator<<(std::ostream& out, const CallResult& result) {
    return out << result.status << ' ' << (result.isOk() ? result.value.dump() : result.refusal);
}

std::string AgentClient::request(const std::string& body, const std::string& headers) const {
    return "POST /mcp/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(credentials_.port) +
           "\r\nX-Tarvo-Agent-Token: " + credentials_.token +
           "\r\nX-Tarvo-Session: " + credentials_.sessionID + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

RawClient::Reply AgentClient::post(const std::string& body, const std::string& headers) const {
    auto client = RawClient::onPort(static_cast<std::uint16_t>(credentials_.port));
    client.send(request(body, headers));
    return client.reply();
}

std::string AgentClient::callBody(const std::string& tool, const Json& arguments) {
    return Json{{"method", "tools/call"}, {"params", {{"name", tool}, {"arguments", arguments}}}}.dump();
}

CallResult AgentClient::call(const std::string& tool, const Json& arguments,
                             const std::string& headers) const {
    const auto reply = post(callBody(tool, arguments), headers);
    CallResult result{reply.status, Json::parse(reply.body, nullptr, false), {}};
    if (reply.status != 200) return result;
    if (result.value.at("isError") == true) {
        result.refusal = result.value["content"][0]["text"].get<std::string>();
    } else {
        result.value = Json(result.value["structuredContent"]);
    }
    return result;
}

RunningHost::RunningHost(Host::Request request, const std::function<void(const HostPaths& paths)>& prepare)
    : request_(std::move(request)), paths_{home_.path()} {
    request_.home = home_.path();
    if (prepare) {
        EXPECT_TRUE(createDirectories(paths_.roster().parent_path()));
        prepare(paths_);
    }
    EXPECT_EQ(start(), "");
}

std::string RunningHost::start() {
    auto started = Host::start(request_);
    if (!started) return started.error();
    host_ = *std::move(started);
    return "";
}

AgentClient RunningHost::agent(const std::string& homeSlug) const {
    return AgentClient(MCPCredentials::load(paths_.agentHomes() / homeSlug).value());
}

Json RunningHost::ask(const OperatorRequest& request, int status) const {
    const auto body = encodeJSON(request);
    auto client = RawClient::onSocket(paths_.operatorSocket());
    client.send("POST /operator HTTP/1.1\r\nHost: operator\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto reply = client.reply();
    EXPECT_EQ(reply.status, status) << body << reply.body;
    return Json::parse(reply.body, nullptr, false);
}

Json RunningHost::approvals(std::size_t count) const {
    Json open;
    EXPECT_TRUE(eventually([&] {
        open = ask({.operation = "approvals"}).at("approvals");
        return open.size() == count;
    })) << open;
    return open;
}

CallResult RunningHost::callApproved(const std::string& homeSlug, const std::string& tool,
                                     const Json& arguments) const {
    auto call = std::async(std::launch::async, [&] { return agent(homeSlug).call(tool, arguments); });
    decide(approvals(1)[0], true);
    return call.get();
}

void RunningHost::decide(const Json& approval, bool approve, int status) const {
    ask({.operation = "approvals.decide", .id = approval.at("id").get<std::string>(), .flag = approve},
        status);
}

std::vector<AuditRecord> RunningHost::audit() const {
    auto reading = AuditLog::read(paths_.audit());
    EXPECT_TRUE(reading && reading->unreadableLines == 0);
    return std::move(reading->records);
}

void writeRoster(const HostPaths& paths, std::vector<AgentRosterRecord> agents) {
    AgentRosterState roster;
    roster.agents = std::move(agents);
    EXPECT_TRUE(saveState(paths.roster(), roster));
}

AgentRosterRecord agentNamed(const std::string& name, AgentAutonomyMode mode) {
    AgentRosterRecord agent;
    agent.id = UUID::random();
    agent.name = name;
    agent.homeSlug = name;
    agent.autonomyMode = mode;
    return agent;
}

}  // namespace tarvo
