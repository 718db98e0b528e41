// Messages through the mesh's endpoint, as the protocol's clients send them: over kept connections to a host
// with limits that let all of them through, beside a baseline in the same run, the same host answering for a
// method that does nothing. The host is pinned to one processor, the clients to the others.

#include <fmt/format.h>
#include <sched.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackClient.hpp"
#include "MCP/TarvoPaths.hpp"
#include "Mesh/A2AExtensionRegistry.hpp"
#include "Platform/Files.hpp"
#include "TarvoHost/Host.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/RosterKeeper.hpp"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int connections = 4;
constexpr int messagesEach = 5000;

void pin(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

struct Load {
    double callsASecond = 0;
    int failed = 0;
};

template <class Request>
Load load(std::uint16_t port, std::string_view words, const Request& request) {
    std::vector<std::thread> clients;
    std::vector<int> failed(connections);
    const auto start = Clock::now();
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&, i] {
            pin(1 % static_cast<int>(std::thread::hardware_concurrency()));
            const auto peer = connectTo(port);
            for (int n = 0; n < messagesEach; ++n) {
                const auto bytes = request(i, n);
                ::send(peer.number(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (readAnswer(peer.number()).find(words) == std::string::npos)
                    ++failed[static_cast<std::size_t>(i)];
            }
        });
    }
    for (auto& client : clients) client.join();
    const std::chrono::duration<double> took = Clock::now() - start;
    Load load{connections * messagesEach / took.count()};
    for (const auto count : failed) load.failed += count;
    return load;
}

}  // namespace

int main() {
    const auto home = std::filesystem::temp_directory_path() / ("tarvo-a2a-" + UUID::random().text());
    const HostPaths paths{home};
    if (!createDirectories(paths.roster().parent_path(), 0700)) return 1;
    AgentRosterState roster;
    for (int i = 0; i < connections + 1; ++i) {
        AgentRosterRecord agent;
        agent.id = UUID::random();
        agent.name = "agent-" + std::to_string(i);
        agent.homeSlug = agent.name;
        agent.defaultProviderID = "claude";
        roster.agents.push_back(std::move(agent));
    }
    if (!saveState(paths.roster(), roster)) return 1;
    // The host's threads take the processor of the one that starts them.
    pin(0);
    Host::Request asked{.home = home};
    asked.meshLimits.maxRunsPerCascade = asked.meshLimits.maxQueuedRuns = 1'000'000'000;
    auto host = Host::start(std::move(asked));
    if (!host) {
        fmt::print(stderr, "{}\n", host.error());
        return 1;
    }
    const auto port = (*host)->port();
    std::vector<std::string> tokens;
    for (const auto& agent : roster.agents) {
        const auto file = TarvoPaths::agentCredentialFile(paths.agentHomes() / *agent.homeSlug);
        const auto text = JSONValue::parse(readFile(file, 4096).value_or(""));
        tokens.push_back(text ? *(*text)["agentToken"]->stringValue() : "");
    }
    const auto post = [&](int agent, const std::string& body) {
        return fmt::format(
            "POST /a2a HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nA2A-Version: 1.0\r\n"
            "A2A-Extensions: {}\r\nContent-Length: {}\r\n\r\n{}",
            port, tokens[static_cast<std::size_t>(agent)], A2AExtensionRegistry::cascade, body.size(), body);
    };
    const auto floor = load(port, "-32601", [&](int agent, int n) {
        return post(agent, fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"Nothing"}})", n));
    });
    const auto messages = load(port, "TASK_STATE_SUBMITTED", [&](int agent, int n) {
        return post(
            agent,
            fmt::format(
                R"({{"jsonrpc":"2.0","id":{0},"method":"SendMessage","params":{{"tenant":"agent-{1}","message":{{)"
                R"("messageId":"{0}","role":"ROLE_USER","parts":[{{"text":"Message {0} of the benchmark"}}],)"
                R"("metadata":{{"{2}":{{"triggerDepth":0,"rootTriggerId":"r","treeBudgetRemaining":)"
                R"({{"runs":9,"credits":9}},"originHost":"localhost","hostPath":["localhost"]}}}}}}}}}})",
                n, connections, A2AExtensionRegistry::cascade));
    });
    fmt::print("a method that does nothing: {:.0f} calls/s, {} failed\n", floor.callsASecond, floor.failed);
    fmt::print("SendMessage: {:.0f} messages/s, {} failed, {:.2f}x of it\n", messages.callsASecond,
               messages.failed, floor.callsASecond / messages.callsASecond);
    host->reset();
    std::filesystem::remove_all(home);
    return messages.failed + floor.failed == 0 ? 0 : 1;
}
