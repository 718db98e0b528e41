#include "Canvas/Events/CanvasEventLogReader.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasSession.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Error = CanvasEventLogError;
using Outcome = CanvasEventLogOutcome;
using Seq = std::optional<std::int64_t>;

const auto otherWorkspace = *UUID::parse("11111111-2222-3333-4444-555555555555");

class CanvasEventLogReaderTests : public testing::Test {
  protected:
    const TemporaryDirectory root;
    CanvasEventLogReader reader{root.path()};

    void put(std::string_view content) const {
        ASSERT_TRUE(createDirectories(CanvasEventLog::directory(root.path(), sampleWorkspace)));
        ASSERT_TRUE(writeFileAtomically(*CanvasEventLog::url(root.path(), "plan", sampleWorkspace), content));
    }
    [[nodiscard]] CanvasEventLogReadResult load(Seq continuingFrom = {}) const {
        return reader.load("plan", sampleWorkspace, continuingFrom).value();
    }
};

std::string line(
    std::int64_t seq, void (*change)(CanvasEvent&) = [](CanvasEvent&) {}) {
    auto event = sampleEvent(seq, CanvasEventPayload::ElementsDeleted{{"k"}});
    change(event);
    return lineOf(event).bytes + "\n";
}

TEST_F(CanvasEventLogReaderTests, StopsAtTheFirstLineThatIsNoneOfTheLog) {
    // What stands behind a stop must not matter: it is a line that would do.
    const struct {
        std::string good;
        std::string bad;
        Seq continuingFrom;
        Seq lastVerified;
        std::string_view reason;
    } cases[] = {
        {line(5), "\n", {}, 5, "line 2 is not a decodable canvas event"},
        {"", "\n", {}, {}, "line 1 is not a decodable canvas event"},
        {line(5), "{}\n", {}, 5, "line 2 is not a decodable canvas event"},
        {line(5), " x" + line(6), {}, 5, "line 2 is not a decodable canvas event"},
        {line(4) + line(5), line(5), {}, 5, "line 3 is seq 5, which does not follow seq 5"},
        {line(5), line(7), {}, 5, "line 2 is seq 7 but seq 6 was expected — 1 event(s) are missing"},
        {"", line(1), 100, 100, "line 1 is seq 1, which does not follow seq 100"},
        {"", line(103), 100, 100, "line 1 is seq 103 but seq 101 was expected — 2 event(s) are missing"},
        {"", line(INT64_MAX), INT64_MIN, INT64_MIN,
         "line 1 is seq 9223372036854775807 but seq -9223372036854775807 was expected — "
         "18446744073709551614 event(s) are missing"},
        {line(1),
         line(2, [](CanvasEvent& event) { event.schemaVersion = 2; }),
         {},
         1,
         "line 2 uses schema version 2; this build understands 1"},
        {line(1),
         line(2, [](CanvasEvent& event) { event.canvasID = "plan b"; }),
         {},
         1,
         "line 2 belongs to plan b, not plan"},
        {line(1),
         line(2, [](CanvasEvent& event) { event.canvasID = ".."; }),
         {},
         1,
         "line 2 belongs to .., not plan"},
        // The checks have an order: the version, the workspace, the canvas, the number.
        {line(1),
         line(9,
              [](CanvasEvent& event) {
                  event.canvasID = "b";
                  event.workspaceID = otherWorkspace;
              }),
         {},
         1,
         "line 2 belongs to 11111111-2222-3333-4444-555555555555, not "
         "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {line(1),
         line(9,
              [](CanvasEvent& event) {
                  event.schemaVersion = 3;
                  event.workspaceID = otherWorkspace;
              }),
         {},
         1,
         "line 2 uses schema version 3; this build understands 1"},
        {line(1),
         line(9, [](CanvasEvent& event) { event.canvasID = "b"; }),
         {},
         1,
         "line 2 belongs to b, not plan"},
    };
    for (const auto& expected : cases) {
        put(expected.good + expected.bad + line(6) + "torn");
        for (const std::size_t chunk : {0U, 13U, 0x40000U}) {
            reader.chunkByteCount = chunk;
            const auto result = load(expected.continuingFrom);
            const auto* stop = result.outcome.stop();
            ASSERT_NE(stop, nullptr) << expected.reason;
            EXPECT_EQ(stop->reason.description(), expected.reason);
            EXPECT_EQ(stop->lastVerifiedSeq, expected.lastVerified);
            EXPECT_EQ(stop->quarantineByteOffset, expected.good.size());
            EXPECT_EQ(stop->recovery, (CanvasEventLogRecovery{CanvasEventLogRecovery::QuarantineTail{
                                          expected.good.size(), expected.lastVerified}}));
            EXPECT_EQ(stop->eventCount, static_cast<std::int64_t>(result.events.size()));
        }
    }
}

TEST_F(CanvasEventLogReaderTests, AMissingEmptyOrTornLogCanBeOpened) {
    const auto clean = [](Seq last, std::int64_t count) { return Outcome{Outcome::Clean{last, count}}; };
    const auto torn = [](Seq last, std::int64_t count, std::uint64_t bytes) {
        return Outcome{Outcome::TrailingTear{last, count, bytes}};
    };
    EXPECT_EQ(load(7).outcome, clean(7, 0));
    EXPECT_EQ(load().outcome, clean({}, 0));
    const std::tuple<std::string, Seq, Outcome> cases[] = {
        {"", 7, clean(7, 0)},
        {"{", {}, torn({}, 0, 1)},
        {line(-3) + line(-2), {}, clean(-2, 2)},
        {line(8), 7, clean(8, 1)},
        {line(8) + line(9).substr(0, 9), 7, torn(8, 1, 9)},
        // What has no end is not looked at, even where it looks whole.
        {line(8) + line(9).substr(0, line(9).size() - 1), 7, torn(8, 1, line(9).size() - 1)},
    };
    for (const auto& [content, continuingFrom, outcome] : cases) {
        put(content);
        for (const std::size_t chunk : {1U, 64U, 0x40000U}) {
            reader.chunkByteCount = chunk;
            EXPECT_EQ(load(continuingFrom).outcome, outcome) << content;
        }
    }
}

TEST_F(CanvasEventLogReaderTests, ALineWithoutEndStopsBeforeItFillsTheMemory) {
    put(line(1) + std::string(5000, 'x'));
    reader.chunkByteCount = 100;
    reader.maxLineByteCount = 4000;
    const auto stopped = load().outcome;
    ASSERT_NE(stopped.stop(), nullptr);
    EXPECT_EQ(stopped.stop()->description(),
              "canvas event log stopped at seq 1 after 1 event(s): a single line exceeded the 4000-byte "
              "limit with no terminator. Recovery: quarantine everything from byte " +
                  std::to_string(line(1).size()) + " to end-of-file; the canvas then opens at seq 1");
    reader.maxLineByteCount = 5000;
    EXPECT_EQ(load().outcome, (Outcome{Outcome::TrailingTear{1, 1, 5000}}));

    // Also by default: the limit is 8 MiB.
    put(std::string(9 << 20, 'x'));
    const CanvasEventLogReader usual{root.path()};
    const auto outcome = usual.replay("plan", sampleWorkspace, {}, {});
    ASSERT_TRUE(outcome && outcome->stop() != nullptr);
    EXPECT_EQ(outcome->stop()->description(),
              "canvas event log stopped at no verified event after 0 event(s): a single line exceeded the "
              "8388608-byte limit with no terminator. Recovery: quarantine everything from byte 0 to "
              "end-of-file; the canvas then opens at an empty log");
}

TEST_F(CanvasEventLogReaderTests, HandsOverEachLineWithItsLengthUntilOneIsRefused) {
    const auto renamed = line(2, [](CanvasEvent& event) { event.canvasID = "-plan-"; });
    put(line(1) + renamed + line(3));
    std::vector<std::size_t> lengths;
    const auto outcome =
        reader.replay("-plan", sampleWorkspace, 0, [&](CanvasEvent&& event, std::size_t byteCount) {
            lengths.push_back(byteCount);
            return event.id.seq < 3;
        });
    EXPECT_EQ(lengths, (std::vector{line(1).size() - 1, renamed.size() - 1, line(3).size() - 1}));
    ASSERT_TRUE(outcome && outcome->stop() != nullptr);
    EXPECT_EQ(outcome->stop()->reason,
              (CanvasEventLogStopReason{CanvasEventLogStopReason::UndecodableLine{3}}));
    EXPECT_EQ(outcome->eventCount(), 2);
}

TEST_F(CanvasEventLogReaderTests, WhatIsNoFileCannotBeRead) {
    const auto file = *CanvasEventLog::url(root.path(), "plan", sampleWorkspace);
    ASSERT_TRUE(createDirectories(file));
    EXPECT_EQ(reader.load("plan", sampleWorkspace, {}).error(), Error{Error::ReadFailed{file.native()}});
    EXPECT_EQ(reader.load("-", sampleWorkspace, {}).error(), Error{Error::UnusableIdentifier{"-"}});
}

}  // namespace
}  // namespace tarvo
