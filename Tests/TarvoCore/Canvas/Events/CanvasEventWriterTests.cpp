#include "Canvas/Events/CanvasEventWriter.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <thread>

#include "Canvas/CanvasSession.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "CrashPoints.hpp"
#include "ForkedChild.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Error = CanvasEventLogError;

class CanvasEventWriterTests : public testing::Test {
  protected:
    const TemporaryDirectory root;
    const std::filesystem::path directory = CanvasEventLog::directory(root.path(), sampleWorkspace);
    const std::filesystem::path log = *CanvasEventLog::url(root.path(), "plan", sampleWorkspace);

    void put(std::string_view content) const {
        ASSERT_TRUE(createDirectories(directory));
        ASSERT_TRUE(writeFileAtomically(log, content));
    }
    [[nodiscard]] std::string content() const { return readFile(log, 1 << 20).value_or("<none>"); }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> names;
        const auto entries = listDirectory(directory);
        if (!entries) return names;
        for (const auto& entry : *entries) names.push_back(entry.name);
        return names;
    }
};

CanvasEventLine numberedLine(std::int64_t seq) {
    return lineOf(sampleEvent(seq, CanvasEventPayload::ElementsCreated{{sampleElement("k")}}));
}

std::vector<CanvasEventLine> numberedLines(std::int64_t from, std::int64_t to) {
    std::vector<CanvasEventLine> lines;
    for (auto seq = from; seq <= to; ++seq) lines.push_back(numberedLine(seq));
    return lines;
}

std::string text(const std::vector<CanvasEventLine>& lines) {
    std::string text;
    for (const auto& line : lines) text += line.bytes + "\n";
    return text;
}

CanvasEventLogRecovery quarantineFrom(std::uint64_t offset, std::optional<std::int64_t> keeping) {
    return {CanvasEventLogRecovery::QuarantineTail{offset, keeping}};
}

TEST_F(CanvasEventWriterTests, OpeningCutsATornTailOffAndTellsTheHead) {
    const auto two = text(numberedLines(4, 5));
    const auto last = numberedLine(5).bytes;
    const struct {
        std::string content;
        std::string kept;
        std::optional<std::int64_t> lastSeq;
        bool requiresRecovery;
        std::size_t maxLine = 4096;
    } cases[] = {
        {"", "", 3, false},
        {"{", "", 3, false},
        {last, "", 3, false},
        {two, two, 5, false},
        {two + "{\"id\"", two, 5, false},
        {two + last, two, 5, false},
        {two, two, 5, false, last.size()},
        {two, two, 3, true, last.size() - 1},
        {two + "\n", two + "\n", 3, true},
        {"\n", "\n", 3, true},
        {two + "{}\n", two + "{}\n", 3, true},
        {two + "{}\ntorn", two + "{}\n", 3, true},
        {"{\"id\":{\"seq\":7}}\n", "{\"id\":{\"seq\":7}}\n", 7, false},
        {"{\"id\":{\"seq\":7.5}}\n", "{\"id\":{\"seq\":7.5}}\n", 3, true},
    };
    for (const auto& expected : cases) {
        for (const std::size_t probe : {std::size_t{0}, std::size_t{7}, std::size_t{0x10000}}) {
            put(expected.content);
            CanvasEventWriter writer(root.path(), {probe, expected.maxLine});
            const auto opened = writer.open("plan", sampleWorkspace, 3);
            ASSERT_TRUE(opened);
            const auto discarded = expected.content.size() - expected.kept.size();
            EXPECT_EQ(*opened, (CanvasEventLogOpen{expected.lastSeq, discarded > 0, discarded,
                                                   expected.kept.size(), expected.requiresRecovery}))
                << expected.content;
            EXPECT_EQ(content(), expected.kept);
            const auto appended = writer.append(numberedLine(*expected.lastSeq + 1), "plan", sampleWorkspace);
            if (expected.requiresRecovery) {
                EXPECT_EQ(appended.error(), Error{Error::LogRequiresRecovery{log.native()}});
            }
            EXPECT_EQ(appended.has_value(), !expected.requiresRecovery);
        }
    }
}

TEST_F(CanvasEventWriterTests, ABatchIsAppendedAsAWholeOrNotAtAll) {
    CanvasEventWriter writer(root.path());
    const auto append = [&](const std::vector<CanvasEventLine>& lines) {
        return writer.append(lines, "plan", sampleWorkspace);
    };
    EXPECT_EQ(append({}), (CanvasEventLogPosition{0, 0}));
    // A log without a past begins where it will.
    auto lines = numberedLines(7, 9);
    ASSERT_EQ(append(lines), (CanvasEventLogPosition{9, text(lines).size()}));
    ASSERT_TRUE(writer.append(numberedLine(10), "plan", sampleWorkspace));
    lines.push_back(numberedLine(10));
    EXPECT_EQ(append({}), (CanvasEventLogPosition{10, text(lines).size()}));

    const std::pair<std::vector<CanvasEventLine>, Error::Case> refused[] = {
        {{numberedLine(11), numberedLine(13)}, Error::NonContiguousAppend{12, 13}},
        {{numberedLine(12)}, Error::NonContiguousAppend{11, 12}},
        {{numberedLine(10)}, Error::NonContiguousAppend{11, 10}},
        {{numberedLine(11), {12, "{\n}"}}, Error::LineContainsNewline{12}},
        {{numberedLine(11), {12, ""}}, Error::EmptyLine{12}},
    };
    for (const auto& [batch, error] : refused) EXPECT_EQ(append(batch).error(), Error{error});
    EXPECT_EQ(append({numberedLine(12)}).error().message(),
              "seq 12 does not follow the log head; seq 11 was expected");
    EXPECT_EQ(content(), text(lines));
    EXPECT_EQ(writer.append(numberedLine(1), "..", sampleWorkspace).error(),
              Error{Error::UnusableIdentifier{".."}});

    // Another writer, as after a restart, goes on where this one stopped; one that is open looks at nothing.
    CanvasEventWriter again(root.path());
    EXPECT_EQ(again.open("plan", sampleWorkspace, {})->lastSeq, 10);
    put("{");
    EXPECT_EQ(writer.open("plan", sampleWorkspace, 3),
              (CanvasEventLogOpen{10, false, 0, text(lines).size(), false}));
    writer.closeAll();
    EXPECT_EQ(writer.open("plan", sampleWorkspace, 3), (CanvasEventLogOpen{3, true, 1, 0, false}));
}

TEST_F(CanvasEventWriterTests, TheHighestNumberIsFollowedWithoutOverflow) {
    CanvasEventWriter writer(root.path());
    const auto highest = std::numeric_limits<std::int64_t>::max();
    ASSERT_TRUE(writer.append({highest, "{}"}, "plan", sampleWorkspace));
    EXPECT_FALSE(writer.append({highest, "{}"}, "plan", sampleWorkspace));
}

TEST_F(CanvasEventWriterTests, OpensNothingButARegularFileOfItsOwn) {
    CanvasEventWriter writer(root.path());
    ASSERT_TRUE(createDirectories(directory));
    const auto refuses = [&] {
        const auto opened = writer.open("plan", sampleWorkspace, {});
        return !opened && opened.error() == Error{Error::LogUnavailable{log.native()}};
    };
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_TRUE(refuses());
    ASSERT_TRUE(removeFile(log));
    ASSERT_TRUE(writeFileAtomically(root / "elsewhere", "x"));
    std::filesystem::create_symlink(root / "elsewhere", log);
    EXPECT_TRUE(refuses());
    EXPECT_EQ(readFile(root / "elsewhere", 10), "x");
    ASSERT_TRUE(removeFile(log));
    ASSERT_TRUE(createDirectories(log));
    EXPECT_TRUE(refuses());
}

TEST_F(CanvasEventWriterTests, AFullDiskLeavesTheLogAsItWas) {
    const auto first = text(numberedLines(1, 2));
    EXPECT_TRUE(holdsInForkedChild([&] {
        CanvasEventWriter writer(root.path());
        if (!writer.append(numberedLines(1, 2), "plan", sampleWorkspace)) return false;
        limitFileSize(first.size() + 100);
        const auto failed = writer.append(numberedLines(3, 4), "plan", sampleWorkspace);
        return !failed && failed.error() == Error{Error::WriteFailed{log.native()}} &&
               writer.open("plan", sampleWorkspace, {}) ==
                   CanvasEventLogOpen{2, false, 0, first.size(), false} &&
               writer.append({3, "{}"}, "plan", sampleWorkspace).has_value();
    }));
    EXPECT_EQ(content(), first + "{}\n");
}

TEST_F(CanvasEventWriterTests, NothingIsWrittenBehindATornBatchThatCouldNotBeCutOff) {
    const auto first = text(numberedLines(1, 2));
    EXPECT_TRUE(holdsInForkedChild([&] {
        CanvasEventWriter writer(root.path());
        if (!writer.append(numberedLines(1, 2), "plan", sampleWorkspace)) return false;
        limitFileSize(first.size() + 100);
        if (!refuseSystemCall(SYS_ftruncate, EIO)) return false;
        const bool failed = !writer.append(numberedLine(3), "plan", sampleWorkspace);
        return failed && !writer.append({3, "{}"}, "plan", sampleWorkspace);
    }));
    EXPECT_EQ(content(), first + numberedLine(3).bytes.substr(0, 100));
    CanvasEventWriter writer(root.path());
    EXPECT_EQ(writer.open("plan", sampleWorkspace, {}),
              (CanvasEventLogOpen{2, true, 100, first.size(), false}));
}

TEST_F(CanvasEventWriterTests, RecoveryMovesTheTailIntoTheFirstFreeQuarantine) {
    const auto kept = text(numberedLines(1, 3));
    const auto damaged = kept + "damage\n" + numberedLine(5).bytes + "\n";
    CanvasEventWriter writer(root.path());
    EXPECT_EQ(writer.recover(quarantineFrom(0, {}), "plan", sampleWorkspace).error(),
              Error{Error::LogUnavailable{log.native()}});
    EXPECT_FALSE(fileExists(log));
    for (int number = 1; number <= 2; ++number) {
        put(damaged);
        writer.closeAll();
        ASSERT_TRUE(writer.open("plan", sampleWorkspace, {}));
        const auto url = directory / ("plan.events.quarantine-" + std::to_string(number) + ".jsonl");
        EXPECT_EQ(writer.recover(quarantineFrom(kept.size(), 3), "plan", sampleWorkspace),
                  (CanvasEventLogQuarantine{url, damaged.size() - kept.size(), 3}));
        EXPECT_EQ(readFile(url, 1 << 20), damaged.substr(kept.size()));
        EXPECT_EQ(content(), kept);
    }
    EXPECT_EQ(writer.recover(quarantineFrom(kept.size(), 3), "plan", sampleWorkspace),
              (CanvasEventLogQuarantine{{}, 0, 3}));
    EXPECT_EQ(names().size(), 3U);
    EXPECT_TRUE(writer.append(numberedLine(4), "plan", sampleWorkspace));
    // With nothing kept, the log goes on behind what the caller knows.
    EXPECT_TRUE(writer.recover(quarantineFrom(0, 8), "plan", sampleWorkspace));
    EXPECT_EQ(writer.open("plan", sampleWorkspace, {}), (CanvasEventLogOpen{8, false, 0, 0, false}));
}

TEST_F(CanvasEventWriterTests, RecoveryWithoutAFreeNameLeavesTheLogAlone) {
    put("damage\n");
    const auto quarantine = [&](int number) {
        return directory / ("plan.events.quarantine-" + std::to_string(number) + ".jsonl");
    };
    for (int number = 1; number <= 9999; ++number) std::filesystem::create_hard_link(log, quarantine(number));
    CanvasEventWriter writer(root.path());
    EXPECT_EQ(writer.recover(quarantineFrom(0, {}), "plan", sampleWorkspace).error(),
              Error{Error::WriteFailed{quarantine(9999).native()}});
    EXPECT_EQ(content(), "damage\n");
    EXPECT_EQ(names().size(), 10000U);
    ASSERT_TRUE(removeFile(quarantine(9999)));
    EXPECT_TRUE(writer.recover(quarantineFrom(0, {}), "plan", sampleWorkspace));
}

TEST_F(CanvasEventWriterTests, RecoveryThatIsCutShortLosesNothingAndCanBeRepeated) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    const auto kept = text(numberedLines(1, 3));
    const std::string tail = "damage\n" + std::string(600'000, 'x') + "\n";
    for (const auto fault : {FileFault::kill, FileFault::diskFull}) {
        for (std::size_t number = 1;; ++number) {
            std::filesystem::remove_all(directory);
            put(kept + tail);
            const auto recover = [&] {
                return CanvasEventWriter(root.path())
                    .recover(quarantineFrom(kept.size(), 3), "plan", sampleWorkspace)
                    .has_value();
            };
            const auto run = runWithFault(fault, number, recover);
            if (!run.reached) {
                EXPECT_GE(number, 5U);
                break;
            }
            const auto quarantined = readFile(directory / "plan.events.quarantine-1.jsonl", 1 << 20);
            const auto left = content();
            EXPECT_TRUE(left == kept + tail || (left == kept && quarantined == tail)) << number;
            if (fault == FileFault::diskFull) {
                EXPECT_EQ(names().size(), quarantined ? 2U : 1U) << number;
            }
            EXPECT_TRUE(recover());
            EXPECT_EQ(content(), kept);
            EXPECT_EQ(readFile(directory / "plan.events.quarantine-1.jsonl", 1 << 20), tail);
        }
    }
}

#ifdef __SANITIZE_ADDRESS__
constexpr int killedProcesses = 40;  // a fork costs fifty times as much
#else
constexpr int killedProcesses = 200;
#endif

TEST_F(CanvasEventWriterTests, WhatWasAcknowledgedSurvivesAKilledProcess) {
    const CanvasEventLogReader reader{root.path()};
    std::int64_t acknowledged = 0;
    for (int round = 0; round < killedProcesses; ++round) {
        std::array<int, 2> pipe{};
        ASSERT_EQ(::pipe(pipe.data()), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            CanvasEventWriter writer(root.path());
            const auto opened = writer.open("plan", sampleWorkspace, {});
            if (!opened) ::_exit(1);
            for (auto seq = opened->lastSeq.value_or(0) + 1;; ++seq) {
                const auto batch = numberedLines(seq, seq + round % 3);
                if (!writer.append(batch, "plan", sampleWorkspace)) ::_exit(1);
                seq = batch.back().seq;
                if (::write(pipe[1], &seq, sizeof seq) != sizeof seq) ::_exit(1);
            }
        }
        ASSERT_GT(child, 0);
        ::close(pipe[1]);
        for (int i = 0; i <= round % 7; ++i) {
            ASSERT_EQ(::read(pipe[0], &acknowledged, sizeof acknowledged),
                      static_cast<ssize_t>(sizeof acknowledged));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        while (::read(pipe[0], &acknowledged, sizeof acknowledged) > 0) {}
        ::close(pipe[0]);
        const auto opened = CanvasEventWriter(root.path()).open("plan", sampleWorkspace, {});
        ASSERT_TRUE(opened && !opened->requiresRecovery);
        ASSERT_GE(opened->lastSeq.value_or(0), acknowledged);
        if (round % 20 != 19) continue;
        const auto outcome =
            reader.replay("plan", sampleWorkspace, 0, [](auto&&, std::size_t) { return true; });
        ASSERT_TRUE(outcome && outcome->isOpenable());
        EXPECT_EQ(outcome->lastVerifiedSeq(), opened->lastSeq);
    }
}

TEST_F(CanvasEventWriterTests, ThreadsMayAppendOpenAndCloseAtOnce) {
    CanvasEventWriter writer(root.path());
    constexpr std::int64_t eventCount = 200;
    const std::string canvases[] = {"one", "two"};
    std::vector<std::thread> threads;
    for (const auto& canvas : canvases) {
        threads.emplace_back([&writer, &canvas] {
            for (const auto& line : numberedLines(1, eventCount)) {
                EXPECT_TRUE(writer.append(line, canvas, sampleWorkspace));
            }
        });
        threads.emplace_back([&writer, &canvas] {
            for (int i = 0; i < 100; ++i) {
                EXPECT_TRUE(writer.open(canvas, sampleWorkspace, {}));
                i % 2 == 0 ? writer.close(canvas, sampleWorkspace) : writer.closeAll();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& canvas : canvases) {
        EXPECT_EQ(writer.open(canvas, sampleWorkspace, {})->lastSeq, eventCount);
        EXPECT_EQ(readFile(*writer.url(canvas, sampleWorkspace), 1 << 20),
                  text(numberedLines(1, eventCount)));
    }
}

}  // namespace
}  // namespace tarvo
