#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Canvas/CanvasSession.hpp"
#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "Canvas/Events/CanvasEventWriter.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

/// A session's log, and where each of its lines begins.
struct SessionLog {
    explicit SessionLog(std::size_t count) : session(11, count, CanvasSession::BeforeImages::honest) {
        for (auto& event : session.events) {
            // One is as good as all, and lines of many would be nothing but images.
            if (event.beforeImages.size() > 1) event.beforeImages.resize(1);
            starts.push_back(bytes.size());
            bytes += lineOf(event).bytes + "\n";
        }
    }

    FoldedSession session;
    std::string bytes;
    std::vector<std::size_t> starts;
};

TEST(CanvasEventLogDamageTests, ALogCutAnywhereKeepsItsWholeLinesAndGoesOn) {
    const SessionLog log(4);
    const auto count = log.starts.size();
    const TemporaryDirectory root;
    const auto path = *CanvasEventLog::url(root.path(), "plan", sampleWorkspace);
    ASSERT_TRUE(createDirectories(path.parent_path()));
    for (auto length = log.starts[count - 2]; length <= log.bytes.size(); ++length) {
        std::filesystem::remove(path);
        ASSERT_TRUE(writeFileAtomically(path, log.bytes.substr(0, length)));
        const auto whole = static_cast<std::size_t>(
            std::count(log.bytes.begin(), log.bytes.begin() + static_cast<std::ptrdiff_t>(length), '\n'));
        const auto torn = length - (whole == count ? log.bytes.size() : log.starts[whole]);
        const auto last = static_cast<std::int64_t>(whole);

        const CanvasEventLogReader reader{root.path()};
        const auto outcome = reader.load("plan", sampleWorkspace, 0).value().outcome;
        using Outcome = CanvasEventLogOutcome;
        ASSERT_EQ(outcome, torn > 0 ? (Outcome{Outcome::TrailingTear{last, last, torn}})
                                    : (Outcome{Outcome::Clean{last, last}}));

        CanvasEventWriter writer(root.path());
        ASSERT_EQ(writer.open("plan", sampleWorkspace, {}),
                  (CanvasEventLogOpen{last, torn > 0, torn, length - torn, false}));
        ASSERT_TRUE(writer.append(lineOf(sampleEvent(last + 1, CanvasEventPayload::SnapshotWritten{1})),
                                  "plan", sampleWorkspace));
        ASSERT_EQ(reader.load("plan", sampleWorkspace, 0).value().outcome,
                  (Outcome{Outcome::Clean{last + 1, last + 1}}));
    }
}

TEST(CanvasEventLogDamageTests, AFlippedBitIsHarmlessOrStopsTheLogAtItsLine) {
    const SessionLog log(50);
    const TemporaryDirectory root;
    const auto path = *CanvasEventLog::url(root.path(), "plan", sampleWorkspace);
    ASSERT_TRUE(createDirectories(path.parent_path()));
    ASSERT_TRUE(writeFileAtomically(path, log.bytes));
    const FileDescriptor file(::open(path.c_str(), O_WRONLY));
    const auto put = [&](std::size_t at, char byte) {
        return ::pwrite(file.number(), &byte, 1, static_cast<off_t>(at)) == 1;
    };
    const CanvasEventLogReader reader{root.path()};
    // A prime number of bits, so that all lines and all bits have their turn.
    const std::size_t step = std::getenv("TARVO_LONG_TESTS") != nullptr ? 1 : 271;
    for (std::size_t bit = 0; bit < log.bytes.size() * 8; bit += step) {
        const auto at = bit / 8;
        ASSERT_TRUE(put(at, static_cast<char>(log.bytes[at] ^ (1 << bit % 8))));
        const auto line = static_cast<std::size_t>(
            std::upper_bound(log.starts.begin(), log.starts.end(), at) - log.starts.begin() - 1);

        const auto result = reader.load("plan", sampleWorkspace, 0).value();
        const auto read = result.events.size();
        const auto* stop = result.outcome.stop();
        if (stop != nullptr) {
            ASSERT_EQ(stop->quarantineByteOffset, log.starts[line]) << "byte " << at;
            ASSERT_EQ(stop->lastVerifiedSeq, static_cast<std::int64_t>(line));
            ASSERT_EQ(read, line);
        } else {
            // Only the last newline of all can be missed without a stop.
            ASSERT_EQ(read, at + 1 == log.bytes.size() ? line : log.starts.size()) << "byte " << at;
        }
        for (std::size_t i = 0; i < read; ++i) {
            const auto& event = result.events[i];
            if (i != line) {
                ASSERT_EQ(event, log.session.events[i]);
            }
            ASSERT_EQ(event.id.seq, static_cast<std::int64_t>(i + 1));
            ASSERT_EQ(event.workspaceID, sampleWorkspace);
            ASSERT_EQ(event.canvasID, "plan");
            ASSERT_LE(event.schemaVersion, CanvasEvent::currentVersion);
        }
        ASSERT_TRUE(put(at, log.bytes[at]));
    }
}

}  // namespace
}  // namespace tarvo
