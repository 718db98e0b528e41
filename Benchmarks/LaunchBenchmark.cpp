// How long a launched agent's program takes to speak, beside the same program in a shell that was merely
// started in a pseudo-terminal: what lies between is what a launch adds, the credentials, the project's
// configuration and the records.

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/Host.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/TerminalSession.hpp"
#include "TemporaryDirectory.hpp"

namespace {

using namespace tarvo;
using Time = std::chrono::steady_clock;

constexpr int rounds = 30;

double millisecondsSince(Time::time_point start) {
    return std::chrono::duration<double, std::milli>(Time::now() - start).count();
}

bool waitForFile(const std::filesystem::path& file) {
    const auto until = Time::now() + std::chrono::seconds(20);
    while (!fileExists(file) && Time::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return fileExists(file);
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int fail(std::string_view why) {
    fmt::print(stderr, "{}\n", why);
    return 1;
}

}  // namespace

int main() {
    TemporaryDirectory directory;
    const auto home = directory / "home";
    const auto project = directory / "project";
    const auto programs = directory / "programs";
    const auto ready = directory / "ready";
    for (const auto& made : {home, project / ".git", programs}) std::filesystem::create_directories(made);
    if (!writeFileAtomically(programs / "claude", "#!/bin/sh\n: > " + ready.native() + "\n"))
        return fail("no program");
    ::chmod((programs / "claude").c_str(), 0755);
    const auto path = programs.native() + ":/usr/bin:/bin";
    ::setenv("PATH", path.c_str(), 1);
    ::setenv("SHELL", "/bin/bash", 1);

    const HostPaths paths{home};
    AgentRosterState roster;
    AgentRosterRecord agent;
    agent.id = UUID::random();
    agent.name = agent.homeSlug.emplace("Agent");
    agent.defaultProviderID = "claude";
    roster.agents.push_back(agent);
    const WorkspaceRecord workspace{UUID::random(), "Workspace", {}};
    std::filesystem::create_directories(paths.roster().parent_path());
    if (!saveState(paths.roster(), roster) ||
        !saveState(paths.workspaces(), WorkspaceList{{workspace}, workspace.id}))
        return fail("no roster");
    auto host = Host::start({.home = home});
    if (!host) return fail(host.error());
    auto& launching = (*host)->interfaces().launching;

    std::vector<double> shellStarts;
    std::vector<double> shellWords;
    std::vector<double> launches;
    std::vector<double> launchWords;
    std::vector<std::unique_ptr<TerminalSession>> shells;
    // In turns, so that both meet the same machine.
    for (int round = 0; round < rounds; ++round) {
        const std::string marker = "ROUND=" + std::to_string(round);
        std::filesystem::remove(ready);
        auto start = Time::now();
        auto shell = TerminalSession::start({.shell = "/bin/bash",
                                             .workingDirectory = project,
                                             .environment = {"PATH=" + path, "HOME=" + home.native(), marker},
                                             .marker = marker});
        if (!shell || !(*shell)->type("claude\n")) return fail("no shell");
        shellStarts.push_back(millisecondsSince(start));
        if (!waitForFile(ready)) return fail("the shell never spoke");
        shellWords.push_back(millisecondsSince(start));
        shells.push_back(*std::move(shell));

        std::filesystem::remove(ready);
        start = Time::now();
        const auto outcome = launching.launchAgent({workspace.id, agent.id, project.native(), {}});
        launches.push_back(millisecondsSince(start));
        if (!std::holds_alternative<MCPAgentLaunchOutcome::Launched>(outcome.outcome))
            return fail("no launch");
        if (!waitForFile(ready)) return fail("the agent never spoke");
        launchWords.push_back(millisecondsSince(start));
    }
    fmt::print("| {:<44} | {:>10} | {:>18} |\n", "median of " + std::to_string(rounds), "call, ms",
               "program speaks, ms");
    fmt::print("|{:-<46}|{:->11}:|{:->19}:|\n", "", "", "");
    fmt::print("| {:<44} | {:>10.2f} | {:>18.2f} |\n", "a shell in a pseudo-terminal, command typed",
               median(shellStarts), median(shellWords));
    fmt::print("| {:<44} | {:>10.2f} | {:>18.2f} |\n", "an agent launched", median(launches),
               median(launchWords));
    return 0;
}
