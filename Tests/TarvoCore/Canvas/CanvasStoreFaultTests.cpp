#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Canvas/CanvasStore.hpp"
#include "Canvas/StoredCanvas.hpp"
#include "CrashPoints.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

constexpr int drawn = 7;

CanvasStore::Options eager() {
    auto options = StoredCanvas::patient();
    options.compactionThresholdBytes = 2500;
    return options;
}

std::string name(int i) {
    return "e" + std::to_string(i);
}

/// Draws in a fresh store and tells through the pipe of each element that was acknowledged.
bool drawAll(const std::filesystem::path& root, int acknowledge) {
    StoredCanvas canvas(root, eager());
    for (int i = 0; i < drawn; ++i) {
        const char told = static_cast<char>(i);
        if (canvas.draw(name(i)) && ::write(acknowledge, &told, 1) != 1) return false;
    }
    canvas.store.flush();
    return true;
}

/// Runs the body with the fault at each of its changes of files in turn, and checks after each that what was
/// acknowledged is there and that the canvas goes on.
void nothingAcknowledgedIsLost(FileFault fault, std::size_t& points) {
    for (points = 0;; ++points) {
        const TemporaryDirectory root;
        {
            StoredCanvas canvas(root.path());
            canvas.makeOwner();
        }
        std::array<int, 2> ends{};
        ASSERT_EQ(::pipe(ends.data()), 0);
        const FileDescriptor reading(ends[0]);
        FileDescriptor writing(ends[1]);
        const auto run =
            runWithFault(fault, points + 1, [&] { return drawAll(root.path(), writing.number()); });
        writing = FileDescriptor();

        StoredCanvas canvas(root.path(), eager());
        const auto loaded = canvas.store.load(canvas.address);
        ASSERT_TRUE(loaded) << "point " << points << ": " << loaded.error().message();
        ASSERT_TRUE(loaded->isOpen()) << "point " << points;
        char acknowledged = 0;
        while (::read(reading.number(), &acknowledged, 1) == 1)
            EXPECT_TRUE(canvas.has(name(acknowledged))) << "point " << points;
        EXPECT_TRUE(canvas.draw("after")) << "point " << points;
        const auto projection = canvas.store.projection(canvas.address);
        canvas.store.close(canvas.address);
        EXPECT_EQ(*canvas.store.projection(canvas.address), *projection) << "point " << points;
        if (!run.reached) return;
    }
}

TEST(CanvasStoreFaultTests, ACrashAtAnyChangeOfAFileLosesNothingThatWasAcknowledged) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    std::size_t points = 0;
    nothingAcknowledgedIsLost(FileFault::kill, points);
    EXPECT_GT(points, std::size_t{drawn}) << "logs were put away on the way";
}

TEST(CanvasStoreFaultTests, AFullDiskAtAnyChangeOfAFileLosesNothingThatWasAcknowledged) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    std::size_t points = 0;
    nothingAcknowledgedIsLost(FileFault::diskFull, points);
    EXPECT_GT(points, std::size_t{drawn});
}

TEST(CanvasStoreFaultTests, ACrashDuringRecoveryLeavesItToBeDoneAgain) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    for (std::size_t point = 1;; ++point) {
        const TemporaryDirectory root;
        StoredCanvas canvas(root.path());
        canvas.makeOwner();
        ASSERT_TRUE(canvas.draw("a"));
        canvas.store.close(canvas.address);
        const auto log = canvas.file(".events.jsonl");
        const std::string tail = "{broken}\n{\"more\":1}\n{torn";
        ASSERT_TRUE(writeFileAtomically(log, *readFile(log, 1 << 20) + tail));
        const auto run = runWithFault(FileFault::kill, point, [&] {
            StoredCanvas crashing(root.path());
            return crashing.store.applyRecovery(crashing.address).has_value();
        });
        auto loaded = canvas.store.load(canvas.address);
        ASSERT_TRUE(loaded);
        const bool isWhole = loaded->isOpen() || canvas.store.applyRecovery(canvas.address);
        ASSERT_TRUE(isWhole) << "point " << point;
        EXPECT_TRUE(canvas.has("a"));
        EXPECT_TRUE(canvas.draw("b"));
        bool isKept = false;
        const auto entries = listDirectory(log.parent_path());
        for (const auto& entry : *entries) {
            const auto text = readFile(log.parent_path() / entry.name, 1 << 20);
            isKept = isKept || (entry.name.find("quarantine") != std::string::npos && text && *text == tail);
        }
        EXPECT_TRUE(isKept) << "point " << point;
        if (!run.reached) return;
    }
}

TEST(CanvasStoreFaultTests, TwoThreadsOnOneCanvasAndFiftyCanvasesAtOnce) {
    const TemporaryDirectory root;
    StoredCanvas canvas(root.path(), eager());
    canvas.makeOwner();
    std::atomic<int> landed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const auto id = std::to_string(t) + "-" + std::to_string(i);
                while (!canvas.draw(id)) std::this_thread::yield();
                ++landed;
            }
        });
    }
    for (int t = 0; t < 50; ++t) {
        threads.emplace_back([&, t] {
            const CanvasAddress own{"own" + std::to_string(t), canvas.address.workspaceID};
            for (int i = 0; i < 5; ++i) {
                CanvasPlannedEvent comment{{CanvasEventPayload::CommentAdded{std::to_string(i), {}, "hello"}},
                                           {}};
                if (canvas.store.record(own, {std::move(comment)}, storedOwner, {})) ++landed;
            }
            if (t % 10 == 0) canvas.store.close(own);
        });
    }
    for (auto& thread : threads) thread.join();
    canvas.store.flush();
    EXPECT_EQ(landed, 2 * 40 + 50 * 5);
    EXPECT_EQ(canvas.store.projection(canvas.address)->elements.size(), 80U);
    for (int t = 0; t < 50; ++t) {
        const auto own = canvas.store.projection({"own" + std::to_string(t), canvas.address.workspaceID});
        EXPECT_EQ(own->comments.size(), 5U);
    }
}

}  // namespace
}  // namespace tarvo
