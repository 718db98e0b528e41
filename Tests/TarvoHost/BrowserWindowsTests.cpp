#include <gtest/gtest.h>

#include <cstdlib>

#include "Eventually.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/ProcessTable.hpp"

namespace tarvo {
namespace {

/// How many processes name this directory in their arguments.
std::size_t processesWith(const std::filesystem::path& directory) {
    const auto table = ProcessTable::now();
    return static_cast<std::size_t>(
        std::count_if(table.entries().begin(), table.entries().end(), [&](const ProcessEntry& entry) {
            const auto line =
                readFile("/proc/" + std::to_string(entry.pid) + "/cmdline", 1 << 20).value_or("");
            return line.find(directory.native()) != std::string::npos;
        }));
}

TEST(BrowserWindowsTests, AWindowIsARealBrowserThatGoesWithItsProfile) {
    RunningHost running;
    const auto agent = running.agent();
    const auto opened =
        agent.call("browser_open_window", {{"title", "Look"}, {"url", "http://127.0.0.1:1/"}});
    ASSERT_TRUE(opened.isOk()) << opened;
    const auto id = opened.value["windowId"].get<std::string>();
    const auto profile = running.paths().browserProfiles() / id;
    if (opened.value["runtime"] == "unavailable") GTEST_SKIP() << "no Chromium here";
    EXPECT_EQ(opened.value["runtime"], "running");
    EXPECT_NE(opened.value["detail"].get<std::string>().find("A browser engine is bound to this window."),
              std::string::npos);
    EXPECT_GT(processesWith(profile), 1U);
    EXPECT_EQ(running.ask({.operation = "status"}).at("browserWindows")[0].at("runtime"), "running");
    const auto closed = running.callApproved("Agent", "browser_close_window", {{"windowId", id}});
    EXPECT_TRUE(closed.isOk()) << closed;
    EXPECT_TRUE(eventually([&] { return processesWith(profile) == 0; }));
    EXPECT_FALSE(std::filesystem::exists(profile));

    // A blank one is used again, and a host that stops takes it along.
    const auto blank = agent.call("browser_open_window");
    const auto again = agent.call("browser_open_window");
    EXPECT_EQ(again.value["windowId"], blank.value["windowId"]);
    EXPECT_TRUE(again.value["detail"].get<std::string>().starts_with("Reused the idle browser window"));
    running.stop();
    EXPECT_TRUE(eventually([&] { return processesWith(running.paths().browserProfiles()) == 0; }));
    EXPECT_TRUE(std::filesystem::is_empty(running.paths().browserProfiles()));
}

TEST(BrowserWindowsTests, WithoutAnEngineAWindowSaysSoAndCanBeClosed) {
    const auto path = environmentValue("PATH").value_or("");
    const TemporaryDirectory programs;
    ::setenv("PATH", programs.path().c_str(), 1);
    RunningHost running;
    const auto agent = running.agent();
    const auto missing = agent.call("browser_open_window");
    EXPECT_EQ(missing.value["runtime"], "unavailable");
    EXPECT_NE(missing.value["detail"].get<std::string>().find("no browser engine could be started in it"),
              std::string::npos);
    EXPECT_TRUE(
        running.callApproved("Agent", "browser_close_window", {{"windowId", missing.value["windowId"]}})
            .isOk());
    // One that ends at once is none either.
    EXPECT_TRUE(writeFileAtomically(programs / "chromium", "#!/bin/sh\nexit 1\n", 0700));
    EXPECT_EQ(agent.call("browser_open_window", {{"url", "https://example.com"}}).value["runtime"],
              "unavailable");
    EXPECT_TRUE(running.ask({.operation = "status"}).at("notices").empty());
    ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace tarvo
