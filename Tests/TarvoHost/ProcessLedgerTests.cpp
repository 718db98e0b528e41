#include "TarvoHost/ProcessLedger.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "Eventually.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

/// A process with a child, neither of which hears a request to end.
struct Family {
    explicit Family(const std::string& marker = "TARVO_SESSION_ID=")
        : parent(ChildProcess::start(
                     {.arguments = {"/bin/sh", "-c", "trap '' HUP TERM; sleep 1000 & wait; wait"},
                      .environment = std::vector<std::string>{"PATH=/usr/bin:/bin", marker},
                      .grouping = ChildGrouping::ownSession})
                     .value()),
          identity(ProcessIdentity::of(parent.pid()).value()) {
        EXPECT_TRUE(eventually([&] { return !ProcessTable::now().descendants(parent.pid()).empty(); }));
        child = ProcessIdentity::of(ProcessTable::now().descendants(parent.pid()).front().pid).value();
    }
    [[nodiscard]] bool isWhole() const { return identity.isRunning() && child.isRunning(); }
    [[nodiscard]] bool isGone() const { return !identity.isRunning() && !child.isRunning(); }

    ChildProcess parent;
    ProcessIdentity identity;
    ProcessIdentity child;
};

TEST(ProcessLedgerTests, TheNextHostEndsWhatIsOnRecordAndNothingElse) {
    const Family recorded;
    const Family later;
    const Family earlierBoot;
    const Family unknown;
    // What it came out of has ended, and with it all that it stood below.
    const std::string marker = "TARVO_SESSION_ID=" + UUID::random().text();
    const Family outliving(marker);
    ASSERT_TRUE(outliving.isWhole() && recorded.isWhole() && later.isWhole() && earlierBoot.isWhole() &&
                unknown.isWhole());
    RunningHost running({}, [&](const HostPaths& paths) {
        // A number that was given out again, and one that counts from another boot.
        auto again = later.identity;
        --again.startTicks;
        auto anotherBoot = earlierBoot.identity;
        anotherBoot.bootID = "another boot";
        EXPECT_TRUE(saveState(paths.processes(),
                              std::vector<StartedProcess>{{again, "terminal session", "1", marker},
                                                          {recorded.identity, "terminal session", "2"},
                                                          {anotherBoot, "browser window", "3"},
                                                          {{1, 1, ""}, "browser window", "4"},
                                                          {{-1, 1, again.bootID}, "browser window", "5"},
                                                          {{0, 1, again.bootID}, "browser window", "6"}}));
    });
    EXPECT_TRUE(recorded.isGone());
    EXPECT_TRUE(outliving.isGone());
    EXPECT_TRUE(later.isWhole());
    EXPECT_TRUE(earlierBoot.isWhole());
    EXPECT_TRUE(unknown.isWhole());
    EXPECT_EQ(running.host().notices(), HostNotices{"Ended 3 process(es) that an earlier host left behind."});
    EXPECT_EQ(decodeJSON<std::vector<StartedProcess>>(readFile(running.paths().processes(), 1000).value()),
              std::vector<StartedProcess>());
}

TEST(ProcessLedgerTests, EndingAProcessThatIsNotTheOneMeantTouchesNothingBelowIt) {
    const Family family;
    EXPECT_TRUE(endProcesses(
        [&](const ProcessTable& table) {
            std::vector<ProcessEntry> chosen;
            if (const auto entry = table.find(family.identity)) chosen.push_back(*entry);
            for (auto& entry : chosen) ++entry.startTicks;
            return chosen;
        },
        std::chrono::milliseconds(0)));
    EXPECT_TRUE(family.isWhole());
}

TEST(ProcessLedgerTests, WhatIsNotOnRecordIsNotKept) {
    const TemporaryDirectory directory;
    const Family family;
    ProcessLedger ledger(directory / "none" / "processes.json");
    EXPECT_FALSE(ledger.add({family.identity, "terminal session", "1"}));
    EXPECT_TRUE(ledger.running().empty());
    ProcessLedger good(directory / "processes.json");
    EXPECT_TRUE(good.add({family.identity, "terminal session", "1"}));
    good.remove(family.identity);
    HostNotices notices;
    EXPECT_EQ(ProcessLedger(directory / "processes.json").endLeftovers({0}, notices), 0U);
    EXPECT_TRUE(family.isWhole());
}

/// A host in a process of its own that dies at once, with everything it had open.
template <class Body>
void killAHost(const HostPaths& paths, Body whileItRuns) {
    const pid_t host = ::fork();
    if (host == 0) {
        // An engine that never gets ready: opening its window is under way for as long as the host lives.
        ::setenv("PATH", (paths.home / "bin").c_str(), 1);
        const auto started = Host::start({.home = paths.home, .ownsProcessTree = true});
        while (started) ::pause();
        ::_exit(1);
    }
    whileItRuns();
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
}

TEST(ProcessLedgerTests, AfterAHostDiedTheNextOneCleansUpAndTellsWhatItDoesNotKnow) {
    const TemporaryDirectory home;
    const HostPaths paths{home.path()};
    ASSERT_TRUE(createDirectories(home / "bin"));
    ASSERT_TRUE(writeFileAtomically(home / "bin" / "chromium",
                                    "#!/bin/sh\ntrap '' HUP TERM\n/bin/sleep 1000 &\nwait\nwait\n", 0700));
    std::vector<ProcessIdentity> left;
    killAHost(paths, [&] {
        ASSERT_TRUE(eventually([&] { return MCPCredentials::load(paths.home).has_value(); }));
        const AgentClient agent(MCPCredentials::load(paths.home).value());
        ASSERT_TRUE(eventually([&] { return agent.call("session_create").isOk(); }));
        auto client = RawClient::onPort(static_cast<std::uint16_t>(agent.credentials().port));
        client.send(agent.request(AgentClient::callBody("browser_open_window", Json::object())));
        std::vector<StartedProcess> recorded;
        ASSERT_TRUE(eventually([&] {
            recorded =
                decodeJSON<std::vector<StartedProcess>>(readFile(paths.processes(), 1 << 20).value_or(""))
                    .value_or(std::vector<StartedProcess>());
            return recorded.size() == 2 &&
                   !ProcessTable::now().descendants(static_cast<pid_t>(recorded[1].process.pid)).empty();
        }));
        const auto& engine = recorded[1];
        EXPECT_EQ(engine.purpose, "browser window");
        left.push_back(engine.process);
        for (const auto& below : ProcessTable::now().descendants(static_cast<pid_t>(engine.process.pid)))
            left.push_back(ProcessIdentity::of(below.pid).value());
    });
    ASSERT_EQ(left.size(), 2U);
    for (const auto& process : left) EXPECT_TRUE(process.isRunning());

    const auto host = Host::start({.home = paths.home});
    ASSERT_TRUE(host) << host.error();
    for (const auto& process : left) EXPECT_FALSE(process.isRunning());
    ASSERT_EQ((*host)->notices().size(), 2U);
    EXPECT_NE((*host)->notices()[0].find("that an earlier host left behind"), std::string::npos);
    EXPECT_NE((*host)->notices()[1].find("1 call(s) were running when an earlier host died"),
              std::string::npos);
    const auto records = AuditLog::read(paths.audit())->records;
    EXPECT_EQ(records.back().tool, "browser_open_window");
    EXPECT_EQ(records.back().outcome, "unknown");
    // It is told, not run again.
    EXPECT_FALSE(directoryExists(paths.browserProfiles()));
    const AgentClient agent(MCPCredentials::load(paths.home).value());
    EXPECT_TRUE(agent.call("bit_page_create").isOk());
}

}  // namespace
}  // namespace tarvo
