#include "Platform/ChildProcess.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "Platform/Files.hpp"
#include "Platform/RunProcess.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds longTime(60'000);

RunProcessRequest shell(const std::string& script) {
    return {.arguments = {"/bin/sh", "-c", script}};
}

std::string outputOf(const RunProcessRequest& request) {
    const auto result = runProcess(request);
    return result ? result->standardOutput : result.error().message();
}

ExitStatus exited(int code) {
    return {ExitStatus::Kind::exited, code};
}

ExitStatus killedBy(int signal) {
    return {ExitStatus::Kind::killedBySignal, signal};
}

/// Whether the process is gone within a while, or at most a zombie that someone else is to reap.
bool isGone(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        const auto status = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
        if (!status || status->find(") Z") != std::string::npos) return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

TEST(RunProcessTests, CollectsBothOutputsAndTheEnd) {
    auto request = shell("cat; echo err >&2; exit 7");
    request.standardInput = "in";
    EXPECT_EQ(runProcess(request), (ProcessResult{exited(7), "in", "err\n", false, false}));
    EXPECT_EQ(runProcess(shell("kill -KILL $$"))->status, killedBy(SIGKILL));
    EXPECT_TRUE(runProcess({.arguments = {"true"}})->status.isSuccess());
}

TEST(RunProcessTests, AFloodOnBothOutputsNeitherBlocksNorExceedsTheLimits) {
    auto request = shell("head -c 3000000 /dev/zero & head -c 3000000 /dev/zero >&2; wait; cat >/dev/null");
    request.standardInput = std::string(2'000'000, 'x');
    request.maxStandardOutputBytes = 1'000'000;
    request.maxStandardErrorBytes = 3'000'000;
    const auto result = runProcess(request);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->status.isSuccess());
    EXPECT_EQ(result->standardOutput.size(), 1'000'000U);
    EXPECT_EQ(result->standardError.size(), 3'000'000U);
    EXPECT_TRUE(result->truncated);
}

TEST(RunProcessTests, AProgramThatDoesNotReadItsInputDoesNoHarm) {
    auto request = shell("exec <&-; echo done");
    request.standardInput = std::string(1'000'000, 'x');
    EXPECT_EQ(outputOf(request), "done\n");
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
}

TEST(RunProcessTests, TimeOverEndsTheWholeGroupEvenIfItIgnoresTheRequest) {
    for (const char* handling : {"", "trap '' TERM; "}) {
        auto request = shell(std::string(handling) + "sleep 1000 & echo $!; sleep 1000; sleep 1000");
        request.timeout = milliseconds(300);
        request.terminationGrace = milliseconds(100);
        const auto result = runProcess(request);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->timedOut);
        EXPECT_EQ(result->status, killedBy(*handling == '\0' ? SIGTERM : SIGKILL));
        const pid_t background = std::stoi(result->standardOutput);
        EXPECT_TRUE(isGone(background)) << handling;
    }
}

TEST(RunProcessTests, WhatStaysInTheBackgroundIsNotWaitedFor) {
    const auto result = runProcess(shell("sleep 1000 & echo $!"));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->timedOut);
    EXPECT_TRUE(result->status.isSuccess());
    ::kill(std::stoi(result->standardOutput), SIGKILL);
    // Nor does one that never stops writing hold us.
    const auto noisy = runProcess(shell("yes & echo $! >&2"));
    ASSERT_TRUE(noisy);
    EXPECT_TRUE(isGone(std::stoi(noisy->standardError)));
}

TEST(ChildProcessTests, FailuresToStartCarryTheirReason) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(writeFileAtomically(directory / "plain", "x"));
    ASSERT_TRUE(writeFileAtomically(directory / "garbage", "\x01\x02", 0755));
    const std::vector<std::string> path = {"PATH=" + directory.path().native()};
    const struct {
        ChildProcessRequest request;
        int code;
    } cases[] = {{{}, EINVAL},
                 {{.arguments = {""}}, ENOENT},
                 {{.arguments = {"no-such-program"}}, ENOENT},
                 {{.arguments = {"/no/such"}}, ENOENT},
                 {{.arguments = {directory / "plain"}}, EACCES},
                 {{.arguments = {"plain"}, .environment = path}, EACCES},
                 {{.arguments = {directory / "garbage"}}, ENOEXEC},
                 {{.arguments = {"true"}, .environment = {{"PATH=:"}}}, ENOENT},
                 {{.arguments = {"true"}, .environment = std::vector<std::string>()}, ENOENT},
                 {{.arguments = {"true"}, .workingDirectory = directory / "missing"}, ENOENT},
                 {{.arguments = {"true", std::string("a\0b", 3)}}, EINVAL},
                 {{.arguments = {"true"}, .environment = {{std::string("A=\0", 3)}}}, EINVAL}};
    for (const auto& each : cases) {
        const auto child = ChildProcess::start(each.request);
        ASSERT_FALSE(child);
        EXPECT_EQ(child.error().code, each.code) << child.error().message();
    }
    EXPECT_EQ((ChildProcessError{"nosuch", ENOENT}.message()),
              "cannot start nosuch: No such file or directory");
}

TEST(ChildProcessTests, EnvironmentAndDirectoryAreTheOnesGiven) {
    const TemporaryDirectory directory;
    auto request = shell("echo \"$A,$HOME\"; pwd -P");
    request.environment = {{"A=1"}};
    request.workingDirectory = directory.path();
    EXPECT_EQ(outputOf(request), "1,\n" + std::filesystem::canonical(directory.path()).native() + "\n");

    ASSERT_TRUE(writeFileAtomically(directory / "here", "#!/bin/sh\necho relative\n", 0755));
    request.arguments = {"./here"};
    EXPECT_EQ(outputOf(request), "relative\n");
}

TEST(ChildProcessTests, InheritsNoDescriptorNoMaskAndNoIgnoredPipeSignal) {
    const FileDescriptor null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const FileDescriptor leaky(::fcntl(null.number(), F_DUPFD, 200));  // Not marked to close.
    ASSERT_TRUE(leaky.isOpen());
    sigset_t all;
    sigset_t former;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &former);
    const auto formerHandler = ::signal(SIGPIPE, SIG_IGN);
    const auto result = runProcess(
        shell("for f in /proc/$$/fd/*; do echo ${f##*/}; done; grep -E '^Sig(Blk|Ign)' /proc/self/status"));
    ::signal(SIGPIPE, formerHandler);
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
    ASSERT_TRUE(result);
    const auto& text = result->standardOutput;
    EXPECT_EQ(text.substr(0, 6), "0\n1\n2\n");
    EXPECT_EQ(text.find(std::to_string(leaky.number()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SigBlk:\t0000000000000000"), std::string::npos) << text;
    const auto ignored = std::stoull(text.substr(text.find("SigIgn:\t") + 8), nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0U);
}

TEST(ChildProcessTests, WaitsForSoLongAndSignalsTheGroup) {
    auto child = ChildProcess::start(
        {.arguments = {"sh", "-c", "echo ready; sleep 1000; exit 3"}, .standardOutput = ChildStream::pipe});
    ASSERT_TRUE(child);
    EXPECT_GT(child->pid(), 0);
    EXPECT_FALSE(child->standardInput().isOpen());
    char byte = 0;
    EXPECT_EQ(::read(child->standardOutput().number(), &byte, 1), 1);
    EXPECT_EQ(child->waitFor(milliseconds(0)), std::nullopt);
    EXPECT_EQ(child->waitFor(milliseconds(20)), std::nullopt);
    std::thread other([&] { EXPECT_EQ(child->wait(), killedBy(SIGTERM)); });
    child->terminate();
    EXPECT_EQ(child->waitFor(longTime), killedBy(SIGTERM));
    other.join();
    child->kill();
    EXPECT_EQ(child->wait(), killedBy(SIGTERM));
}

TEST(ChildProcessTests, NoneOutlivesItsOwner) {
    pid_t first = 0;
    pid_t second = 0;
    {
        auto child = ChildProcess::start({.arguments = {"sleep", "1000"}});
        ASSERT_TRUE(child);
        first = child->pid();
        auto next = ChildProcess::start({.arguments = {"sleep", "1000"}, .grouping = ChildGrouping::shared});
        ASSERT_TRUE(next);
        second = next->pid();
        *child = std::move(*next);
        EXPECT_EQ(::kill(first, 0), -1);
        EXPECT_EQ(child->pid(), second);
    }
    EXPECT_EQ(::kill(second, 0), -1);
}

TEST(ChildProcessTests, ManyThreadsMayStartProcessesAtOnce) {
    const auto work = [] {
        for (int i = 0; i < 20; ++i) {
            auto request = RunProcessRequest{.arguments = {"cat"}};
            request.standardInput = std::to_string(i);
            // Another thread's inherited end of the pipe would keep this program from ever ending.
            EXPECT_EQ(outputOf(request), std::to_string(i));
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(work);
    for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace tarvo
