#include "Platform/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

TEST(SerialQueueTests, RunsTheTasksOfEachThreadInOrderAndNeverTwoAtOnce) {
    SerialQueue queue;
    constexpr int perThread = 2000;
    int last[2] = {-1, -1};  // Guarded by nothing but the queue.
    bool inOrder = true;
    const auto feed = [&](int who) {
        for (int i = 0; i < perThread; ++i) {
            queue.enqueue([&, who, i] {
                inOrder = inOrder && last[who] == i - 1;
                last[who] = i;
            });
        }
    };
    std::thread other(feed, 1);
    feed(0);
    other.join();
    queue.waitUntilEmpty();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(last[0], perThread - 1);
    EXPECT_EQ(last[1], perThread - 1);
}

TEST(SerialQueueTests, DrainGivesUpOnATaskThatHangs) {
    std::promise<void> release;
    SerialQueue queue;
    EXPECT_TRUE(queue.drain(std::chrono::milliseconds(0)));
    queue.enqueue([gate = release.get_future().share()] { gate.wait(); });
    EXPECT_FALSE(queue.drain(std::chrono::milliseconds(20)));
    release.set_value();
    EXPECT_TRUE(queue.drain(std::chrono::seconds(60)));
}

TEST(SerialQueueTests, TheEndFinishesWhatTasksStillEnqueue) {
    int count = 0;
    {
        SerialQueue queue;
        for (int i = 0; i < 100; ++i) {
            queue.enqueue([&] {
                ++count;
                queue.enqueue([&] { queue.enqueue([&] { ++count; }); });
            });
        }
    }
    EXPECT_EQ(count, 200);
}

TEST(SerialQueueTests, AnEmptyQueueHoldsNothingOfItsTasks) {
    SerialQueue queue;
    auto held = std::make_shared<int>(1);
    queue.enqueue([held] {});
    queue.waitUntilEmpty();
    EXPECT_EQ(held.use_count(), 1);
}

}  // namespace
}  // namespace tarvo
