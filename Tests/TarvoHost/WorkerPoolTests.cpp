#include "TarvoHost/WorkerPool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace tarvo {
namespace {

TEST(WorkerPoolTests, RunsAsManyAtOnceAsItMayAndTheRestAfterThem) {
    constexpr int maxThreads = 8;
    std::atomic<int> running = 0;
    std::atomic<int> done = 0;
    std::atomic<bool> wereTooMany = false;
    std::promise<void> allBusy;
    std::promise<void> gate;
    const auto open = gate.get_future().share();
    auto pool = std::make_unique<WorkerPool>(maxThreads);
    for (int i = 0; i < 100; ++i) {
        pool->run([&, i] {
            const int now = ++running;
            if (now > maxThreads) wereTooMany = true;
            if (now == maxThreads && i < maxThreads) allBusy.set_value();
            open.wait();
            --running;
            ++done;
        });
    }
    EXPECT_EQ(allBusy.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    gate.set_value();
    pool.reset();
    EXPECT_EQ(done, 100);
    EXPECT_FALSE(wereTooMany);
}

}  // namespace
}  // namespace tarvo
