#include "Platform/BoundedChannel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannelTests, AFullOneDropsTheOldest) {
    BoundedChannel<std::unique_ptr<int>> channel(2);
    EXPECT_TRUE(channel.send(std::make_unique<int>(1)));
    EXPECT_TRUE(channel.send(std::make_unique<int>(2)));
    EXPECT_FALSE(channel.send(std::make_unique<int>(3)));
    EXPECT_EQ(channel.droppedCount(), 1U);
    EXPECT_EQ(**channel.tryReceive(), 2);
    EXPECT_EQ(**channel.receive(0ms), 3);
    EXPECT_EQ(channel.tryReceive(), std::nullopt);
    EXPECT_EQ(channel.receive(1ms), std::nullopt);
}

TEST(BoundedChannelTests, AClosedOneGivesWhatItHoldsAndTakesNoMore) {
    BoundedChannel<int> channel(0);
    EXPECT_TRUE(channel.send(1));
    channel.close();
    EXPECT_TRUE(channel.send(2));
    EXPECT_TRUE(channel.isClosed());
    EXPECT_EQ(channel.droppedCount(), 0U);
    EXPECT_EQ(channel.receive(1h), 1);
    EXPECT_EQ(channel.receive(1h), std::nullopt);
}

TEST(BoundedChannelTests, ReceiversWaitForSendersAndForTheEnd) {
    BoundedChannel<int> channel(1'000);
    std::thread sender([&] {
        for (int i = 1; i <= 500; ++i) channel.send(i);
        channel.close();
    });
    int last = 0;
    while (const auto next = channel.receive(1h)) {
        EXPECT_EQ(*next, last + 1);
        last = *next;
    }
    EXPECT_EQ(last, 500);
    sender.join();
}

}  // namespace
}  // namespace tarvo
