#include "TarvoHost/TerminalSession.hpp"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <set>
#include <sstream>

#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

class TerminalSessionTests : public testing::Test {
  protected:
    TerminalSessionTests() {
        // As a host that owns its process tree does: what loses its parent becomes ours.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~TerminalSessionTests() override {
        reapAdopted({});
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    [[nodiscard]] std::unique_ptr<TerminalSession> start(const std::string& marker) const {
        auto session = TerminalSession::start({.shell = "/bin/sh",
                                               .workingDirectory = directory_.path(),
                                               .environment = {"PATH=/usr/bin:/bin", "PS1=", marker},
                                               .marker = marker});
        EXPECT_TRUE(session) << session.error();
        return *std::move(session);
    }
    /// The processes that have written their numbers into the file.
    [[nodiscard]] std::vector<ProcessIdentity> recorded() const {
        std::istringstream numbers(readFile(directory_ / "pids", 1 << 16).value_or(""));
        std::vector<ProcessIdentity> processes;
        for (pid_t pid = 0; numbers >> pid;) {
            if (auto process = ProcessIdentity::of(pid)) processes.push_back(*std::move(process));
        }
        return processes;
    }

    TemporaryDirectory directory_;
};

TEST_F(TerminalSessionTests, IsAnInteractiveShellWithATerminalOfItsOwn) {
    const auto session = start("M=1");
    EXPECT_TRUE(
        session->type("test -t 0 && test -t 1 && echo tty-$((40 + 2)) && pwd && stty size && kill -0 $$\n"));
    EXPECT_TRUE(eventually([&] { return session->recentOutput().find("40 120") != std::string::npos; }))
        << session->recentOutput();
    EXPECT_NE(session->recentOutput().find("tty-42\r\n" + directory_.path().native()), std::string::npos);
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(::getsid(session->pid()), session->pid());
    // More than anybody reads keeps nobody from going on.
    EXPECT_TRUE(session->type("head -c 3000000 /dev/zero | tr '\\0' x; echo done-$((1 + 1))\n"));
    EXPECT_TRUE(eventually([&] { return session->recentOutput().find("done-2") != std::string::npos; }));
    EXPECT_LE(session->recentOutput().size(), 2 * TerminalSession::scrollbackBytes);
    EXPECT_TRUE(session->type("exit\n"));
    EXPECT_TRUE(eventually([&] { return !session->isRunning(); }));
}

TEST_F(TerminalSessionTests, LeavesNothingBehindHoweverItWasStarted) {
    auto session = start("M=mine");
    auto other = start("M=other");
    const std::string sleeper = "sh -c 'echo $$ >> pids; exec sleep 1000'";
    const std::string stubborn = "sh -c 'trap \"\" HUP TERM INT; echo $$ >> pids; sleep 1000; sleep 1000'";
    const std::string successor = "trap \"sleep 1000 & echo \\$! >> pids; exit\" TERM; echo $$ >> pids";
    const std::vector<std::string> commands = {
        sleeper + " &",
        "nohup " + sleeper + " > /dev/null 2>&1 &",
        "setsid " + sleeper + " &",
        "(setsid " + sleeper + " &)",
        stubborn + " &",
        "(setsid setsid " + stubborn + " > /dev/null 2>&1 < /dev/null &)",
        // Stopped, it hears nothing until it goes on.
        "sh -c 'echo $$ >> pids; kill -STOP $$' &",
        // Started anew while the others end.
        "(setsid sh -c '" + successor + "; while :; do sleep 1; done' &)",
    };
    for (const auto& command : commands) EXPECT_TRUE(session->type(command + "\n"));
    ASSERT_TRUE(eventually([&] { return recorded().size() == commands.size(); })) << session->recentOutput();
    const auto shell = session->identity();
    const auto before = recorded();
    session.reset();
    EXPECT_FALSE(shell.isRunning());
    for (const auto& process : before) EXPECT_FALSE(process.isRunning()) << process.pid;
    for (const auto& process : recorded()) EXPECT_FALSE(process.isRunning()) << process.pid;
    EXPECT_TRUE(other->isRunning());
}

TEST_F(TerminalSessionTests, TypingWhereNobodyReadsEndsInTime) {
    const auto session = start("M=1");
    ASSERT_TRUE(session->type("stty raw -echo; echo raw-$((40 + 2)); kill -STOP $$\n"));
    // Until then the terminal takes lines, and drops what is too much of one instead of making it wait.
    ASSERT_TRUE(eventually([&] { return session->recentOutput().find("raw-42") != std::string::npos; }));
    // The terminal's own room fills up first.
    const std::string text(64 << 10, 'x');
    Result<void, std::string> typed;
    for (int i = 0; i < 100 && typed; ++i) typed = session->type(text, std::chrono::milliseconds(50));
    ASSERT_FALSE(typed);
    EXPECT_NE(typed.error().find("nothing in the terminal reads"), std::string::npos) << typed.error();
}

TEST_F(TerminalSessionTests, EveryReaderGetsTheOutputWithoutAGapOrIsToldOfIt) {
    auto session = start("M=1");
    ASSERT_TRUE(session->type("echo before-$((40 + 2))\n"));
    ASSERT_TRUE(eventually([&] { return session->recentOutput().find("before-42") != std::string::npos; }));
    const auto reader = session->subscribe();
    const auto sleeper = session->subscribe();
    ASSERT_TRUE(session->resize(17, 71));
    EXPECT_FALSE(session->resize(0, 80) || session->resize(24, 1 << 20));
    ASSERT_TRUE(
        session->type("stty size; head -c 3000000 /dev/zero | tr '\\0' x; echo after-$((40 + 2)); exit\n"));
    std::string seen;
    std::uint64_t missed = 0;
    const auto take = [&](TerminalFeed& feed) {
        seen.clear();
        missed = 0;
        std::optional<std::uint64_t> expected;
        while (true) {
            const auto output = feed.receive(std::chrono::seconds(20));
            if (!output) return feed.isClosed();
            if (expected) missed += output->offset - *expected;
            expected = output->offset + output->bytes.size();
            seen += output->bytes;
        }
    };
    EXPECT_TRUE(take(*reader));
    EXPECT_NE(seen.find("before-42"), std::string::npos);
    EXPECT_NE(seen.find("17 71"), std::string::npos);
    EXPECT_NE(seen.find("after-42"), std::string::npos);
    const auto whole = seen.size() + missed;
    // One that slept through it all lost some, and knows how much; the last word it has.
    EXPECT_TRUE(take(*sleeper));
    EXPECT_EQ(seen.size() + missed, whole);
    EXPECT_NE(seen.find("after-42"), std::string::npos);
    // Whoever comes late finds the end.
    EXPECT_TRUE(take(*session->subscribe()));
    EXPECT_NE(seen.find("after-42"), std::string::npos);
    session->end();
    EXPECT_FALSE(session->isRunning());
}

TEST_F(TerminalSessionTests, WhatCannotStartIsTold) {
    TerminalSession::Request request{"/no/such/shell", directory_.path(), {}, "M=1"};
    const auto missing = TerminalSession::start(request);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("/no/such/shell"), std::string::npos);
    request.shell = "/bin/sh";
    request.workingDirectory = directory_ / "none";
    EXPECT_FALSE(TerminalSession::start(request));
}

}  // namespace
}  // namespace tarvo
