#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ForkedChild.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

std::string bytesOf(const Path& path) {
    return readFile(path, 1 << 24).value_or("unreadable");
}

/// What others may get at below an open directory.
std::vector<std::string> openToOthers(const Path& directory) {
    std::vector<std::string> open;
    for (std::filesystem::recursive_directory_iterator at(directory), end; at != end; ++at) {
        struct stat status {};
        if (::lstat(at->path().c_str(), &status) != 0) continue;
        if ((status.st_mode & 077) != 0) {
            open.push_back(at->path().lexically_relative(directory).native());
        } else if (S_ISDIR(status.st_mode)) {
            at.disable_recursion_pending();
        }
    }
    return open;
}

TEST(HostStateTests, TheBudgetOutlivesTheHost) {
    RunningHost running;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(running.agent().call("bit_page_create").isOk());
    const auto before = running.agent().call("session_create");
    const auto earlier = running.agent();
    running.stop();
    EXPECT_EQ(running.start(), "");
    EXPECT_TRUE(before.isRefusedWith("Creation rate limit reached: agent "));
    EXPECT_EQ(running.agent().call("session_create").refusal, before.refusal);
    // What an earlier run gave out is worth nothing.
    auto stale = earlier.credentials();
    stale.port = running.host().port();
    EXPECT_EQ(AgentClient(stale).call("plan_status").status, 401);
}

TEST(HostStateTests, WhatCannotBeUnderstoodIsKeptUnderAnotherName) {
    struct Case {
        std::string file;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"roster/agents.json", "{\"version\":1,\"agents\":[{\"id\":\xff}]"},
        {"roster/agents.json", ""},
        {"workspaces.json", "[]"},
        {"permissions.json", R"({"toolPolicies":{"canvas_create":"sometimes"}})"},
        {"creation-governor.json", R"({"limits":{"limits":["session"]},"lineage":{}})"},
        {"plan-runs.json", std::string(100'000, '[')},
        {"processes.json", R"([{"process":{"pid":1}}])"}};
    for (const auto& test : cases) {
        const auto& file = test.file;
        RunningHost running({}, [&](const HostPaths& paths) {
            EXPECT_TRUE(writeFileAtomically(paths.state() / file, test.bytes));
        });
        const auto& notices = running.host().notices();
        ASSERT_EQ(notices.size(), 1U) << file;
        EXPECT_NE(notices[0].find(file + " could not be understood ("), std::string::npos) << notices[0];
        const auto path = running.paths().state() / file;
        std::vector<Path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            if (entry.path().native().starts_with(path.native() + ".unreadable-"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1U) << file;
        EXPECT_EQ(bytesOf(aside[0]), test.bytes) << file;
        EXPECT_NE(notices[0].find(aside[0].filename().native()), std::string::npos) << notices[0];
        EXPECT_TRUE(running.agent().call("bit_page_create").isOk()) << file;
        EXPECT_EQ(running.ask({.operation = "status"}).at("notices")[0], notices[0]);
        running.stop();
        EXPECT_EQ(running.start(), "");
        EXPECT_TRUE(running.host().notices().empty()) << file;
        EXPECT_EQ(bytesOf(aside[0]), test.bytes) << file;
    }
}

TEST(HostStateTests, WhatCannotEvenBeReadStopsTheStartAndIsLeftAlone) {
    const std::string newer = R"({"version":2,"agents":{},"teams":[]})";
    RunningHost running;
    running.stop();
    ASSERT_TRUE(writeFileAtomically(running.paths().roster(), newer));
    EXPECT_NE(running.start().find("agents.json was written by a newer release (version 2)"),
              std::string::npos);
    EXPECT_EQ(bytesOf(running.paths().roster()), newer);
    ASSERT_TRUE(removeFile(running.paths().roster()));

    const auto& paths = running.paths();
    for (const auto& file : {paths.roster(), paths.workspaces(), paths.permissions(), paths.governor(),
                             paths.planRuns(), paths.processes(), paths.audit(), paths.lock(),
                             TarvoPaths::mcpCredentialFile(paths.home), paths.operatorSocket()}) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        ASSERT_TRUE(createDirectories(file / "inside"));
        const auto why = running.start();
        EXPECT_NE(why.find(file.native()), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_TRUE(directoryExists(file / "inside"));
        std::filesystem::remove_all(file);
    }
    // One agent without credentials is no reason for the others to stand still.
    const auto roster = decodeJSON<AgentRosterState>(bytesOf(paths.roster())).value();
    const auto own = TarvoPaths::mcpCredentialFile(paths.agentHomes() / *roster.agents.at(0).homeSlug);
    std::filesystem::remove(own);
    ASSERT_TRUE(createDirectories(own));
    EXPECT_EQ(running.start(), "");
    ASSERT_EQ(running.host().notices().size(), 1U);
    EXPECT_NE(running.host().notices()[0].find("Agent Agent gets no credentials: "), std::string::npos);
    EXPECT_TRUE(AgentClient(MCPCredentials::load(paths.home).value()).call("plan_status").isOk());
}

TEST(HostStateTests, ALinkIsReplacedAndItsTargetIsNot) {
    const TemporaryDirectory elsewhere;
    RunningHost running({}, [&](const HostPaths& paths) {
        ASSERT_TRUE(writeFileAtomically(elsewhere / "target", "precious"));
        std::filesystem::create_symlink(elsewhere / "target", TarvoPaths::mcpCredentialFile(paths.home));
    });
    EXPECT_EQ(bytesOf(elsewhere / "target"), "precious");
    EXPECT_TRUE(std::filesystem::is_regular_file(
        std::filesystem::symlink_status(TarvoPaths::mcpCredentialFile(running.paths().home))));
    EXPECT_EQ(MCPCredentials::load(running.paths().home), running.agent().credentials());
}

TEST(HostStateTests, NobodyElseMayReadAnythingEvenWithoutAUmask) {
    EXPECT_TRUE(holdsInForkedChild([] {
        ::umask(0);
        // Somebody else has made the directories, and left them open.
        RunningHost running({}, [](const HostPaths&) {});
        const auto agent = running.agent();
        EXPECT_TRUE(agent.call("bit_page_create").isOk());
        EXPECT_TRUE(agent.call("canvas_create").isOk());
        EXPECT_TRUE(agent.call("session_create").isOk());
        EXPECT_TRUE(agent.call("plan_begin", {{"intent", "x"}}).isOk());
        EXPECT_EQ(openToOthers(running.paths().state()), std::vector<std::string>{"roster"});
        return !testing::Test::HasFailure();
    }));
}

TEST(HostStateTests, NoTokenStandsAnywhereButInItsFile) {
    RunningHost running({.approvalTiming = {.wait = std::chrono::milliseconds(20)}});
    const auto agent = running.agent();
    EXPECT_TRUE(agent.call("plan_begin", {{"intent", "x"}}).isOk());
    EXPECT_TRUE(agent.call("bit_page_create", {{"text", "a"}}, "X-Tarvo-Client: c\xff\r\n").isOk());
    EXPECT_FALSE(agent.call("canvas_delete", {{"canvasId", "x"}}).isOk());
    EXPECT_FALSE(agent.call("nonsense").isOk());
    std::string said;
    for (const auto* operation : {"status", "approvals", "plans", "agents", "tools"})
        said += running.ask({.operation = operation}).dump();
    said += running.ask({.operation = "nonsense"}, 409).dump();
    running.stop();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(running.paths().home)) {
        if (entry.is_regular_file() && entry.path().filename() != "mcp.local.json")
            said += bytesOf(entry.path());
    }
    EXPECT_NE(said.find("nonsense"), std::string::npos);
    EXPECT_EQ(said.find(agent.credentials().token), std::string::npos);
    EXPECT_EQ(said.find(agent.credentials().sessionID), std::string::npos);
}

TEST(HostStateTests, ASecondHostOnOneHomeNamesTheFirst) {
    RunningHost running;
    const auto credentials = bytesOf(TarvoPaths::mcpCredentialFile(running.paths().home));
    const auto second = Host::start({.home = running.paths().home});
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("another host (process " + std::to_string(::getpid()) + ") already serves"),
              std::string::npos);
    EXPECT_EQ(bytesOf(TarvoPaths::mcpCredentialFile(running.paths().home)), credentials);
    EXPECT_TRUE(running.agent().call("plan_status").isOk());
    EXPECT_EQ(running.ask({.operation = "status"}).at("pid"), ::getpid());
}

TEST(HostStateTests, AFullDiskRefusesWritesBeforeTheyRunAndLosesNothing) {
    EXPECT_TRUE(holdsInForkedChild([] {
        RunningHost running;
        const auto agent = running.agent();
        const auto governorBytes = bytesOf(running.paths().governor());
        // The budget's file has more bytes than the first lines of the audit.
        limitFileSize(600);
        const auto noBudget = agent.call("bit_page_create", {{"title", "1"}});
        EXPECT_TRUE(noBudget.isRefusedWith("the creation budget could not be recorded")) << noBudget;
        EXPECT_EQ(bytesOf(running.paths().governor()), governorBytes);
        limitFileSize(200);
        const auto noAudit = agent.call("bit_page_create", {{"title", "2"}});
        EXPECT_TRUE(
            noAudit.isRefusedWith("bit_page_create was not run: TARVO could not write its audit file. "))
            << noAudit;
        EXPECT_TRUE(agent.call("plan_status").isOk());
        const auto status = running.ask({.operation = "status"});
        EXPECT_TRUE(status.at("panes").empty());
        EXPECT_NE(status.at("notices").dump().find("The audit file: "), std::string::npos) << status;
        EXPECT_EQ(running.audit().size(), 2U);
        return !testing::Test::HasFailure();
    }));
}

}  // namespace
}  // namespace tarvo
