#include "Platform/FirstComeMutex.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

TEST(FirstComeMutexTests, ThoseWhoWaitGetItInTheOrderInWhichTheyCame) {
    FirstComeMutex turn;
    std::vector<std::size_t> served;
    std::vector<std::thread> threads;
    turn.lock();
    for (std::size_t i = 0; i < 20; ++i) {
        threads.emplace_back([&, i] {
            const std::lock_guard held(turn);
            served.push_back(i);
        });
        while (turn.waiterCount() != i + 1) std::this_thread::yield();
    }
    turn.unlock();
    for (auto& thread : threads) thread.join();
    ASSERT_EQ(served.size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(served[i], i);
}

TEST(FirstComeMutexTests, NeverHeldByTwo) {
    FirstComeMutex turn;
    int count = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                const std::lock_guard held(turn);
                ++count;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(count, 8000);
}

}  // namespace
}  // namespace tarvo
