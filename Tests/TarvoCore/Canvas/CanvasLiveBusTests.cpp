#include "Canvas/CanvasLiveBus.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "Platform/SimulatedClock.hpp"

namespace tarvo {
namespace {

using Signal = CanvasEphemeralSignal;

std::vector<Signal::Case> received(const CanvasLiveBus::Attachment& by) {
    std::vector<Signal::Case> all;
    while (auto next = by.ephemeralSignals->tryReceive()) all.push_back(std::move(next->value));
    return all;
}

CanvasPresence presence(std::string actorID, double x = 0) {
    CanvasPresence made;
    made.actor = {std::move(actorID), CanvasActorKind::human, "Someone"};
    made.cursor = CanvasPresence::Cursor{x, 0};
    return made;
}
CanvasDragPreview drag(std::string actorID, std::string gestureID,
                       CanvasDragPreview::Phase phase = CanvasDragPreview::Phase::moving) {
    CanvasDragPreview made;
    made.actorID = std::move(actorID);
    made.gestureID = std::move(gestureID);
    made.phase = phase;
    return made;
}

class CanvasLiveBusTests : public testing::Test {
  protected:
    SimulatedClock clock_{Milliseconds{1'000}};
    CanvasLiveBus bus_{clock_};
};

TEST_F(CanvasLiveBusTests, ALateSubscriberFindsAllThereIsAndHearsTheRest) {
    const auto early = bus_.attach();
    bus_.update(presence("b"));
    bus_.update(presence("a"));
    bus_.update(presence("b", 5));
    bus_.update(drag("a", "g1"));
    EXPECT_TRUE(bus_.acquireLock("e2", "b"));
    EXPECT_TRUE(bus_.acquireLock("e1", "b", 10));
    bus_.projectionChanged({"c", {}, 4, {}});
    bus_.revisionChanged({"c", {}, 4});
    clock_.advance(10);

    const auto late = bus_.attach();
    EXPECT_EQ(late.snapshot, bus_.snapshot());
    EXPECT_EQ(late.snapshot.presence, (std::vector{presence("a"), presence("b", 5)}));
    EXPECT_EQ(late.snapshot.dragPreviews, std::vector{drag("a", "g1")});
    EXPECT_EQ(late.snapshot.locks, (std::vector{CanvasTemporaryLock{"e2", "b", {1'000}, {16'000}}}))
        << "the other has expired";
    EXPECT_EQ(late.snapshot.projection->upToSeq, 4);
    EXPECT_EQ(late.snapshot.revision->revision, 4);
    EXPECT_TRUE(received(late).empty());
    EXPECT_EQ(received(early).size(), 6U);
    EXPECT_TRUE(std::holds_alternative<CanvasDurableSignal::ProjectionChanged>(
        early.durableSignals->tryReceive()->value));
    EXPECT_TRUE(std::holds_alternative<CanvasDurableSignal::RevisionChanged>(
        early.durableSignals->tryReceive()->value));

    bus_.detach(early.id);
    EXPECT_TRUE(early.ephemeralSignals->isClosed() && early.durableSignals->isClosed());
    bus_.update(presence("z"));
    EXPECT_TRUE(received(early).empty());
    EXPECT_EQ(received(late).size(), 1U);
}

TEST_F(CanvasLiveBusTests, GesturesEndOnceAndDepartureEndsEverything) {
    using Phase = CanvasDragPreview::Phase;
    bus_.update(presence("a"));
    bus_.update(drag("a", "g1"));
    bus_.update(drag("a", "g2", Phase::began));
    const auto listener = bus_.attach();
    bus_.update(drag("a", "g1", Phase::ended));
    EXPECT_EQ(bus_.snapshot().dragPreviews.size(), 1U) << "the end of an earlier gesture came late";
    bus_.update(drag("a", "g2", Phase::cancelled));
    EXPECT_TRUE(bus_.snapshot().dragPreviews.empty());
    bus_.update(drag("a", "g3"));
    EXPECT_TRUE(bus_.acquireLock("e", "a"));
    bus_.actorDeparted("a");
    bus_.actorDeparted("a");
    EXPECT_EQ(bus_.snapshot(), CanvasLiveSnapshot());
    const CanvasTemporaryLock held{"e", "a", {1'000}, {16'000}};
    EXPECT_EQ(
        received(listener),
        (std::vector<Signal::Case>{Signal::DragPreviewEnded{"a", "g1"}, Signal::DragPreviewEnded{"a", "g2"},
                                   Signal::DragPreviewChanged{drag("a", "g3")}, Signal::LocksChanged{{held}},
                                   Signal::PresenceEnded{"a"}, Signal::DragPreviewEnded{"a", "g3"},
                                   Signal::LocksChanged{{}}}));
}

TEST_F(CanvasLiveBusTests, LocksAreHeldUntilTheyExpireOrAreGivenBack) {
    EXPECT_TRUE(bus_.acquireLock("e", "a"));
    EXPECT_FALSE(bus_.acquireLock("e", "b"));
    EXPECT_FALSE(bus_.releaseLock("e", "b"));
    clock_.advance(14'999);
    EXPECT_TRUE(bus_.acquireLock("e", "a", 10)) << "its own is extended";
    clock_.advance(9);
    EXPECT_FALSE(bus_.acquireLock("e", "b"));
    clock_.advance(1);
    EXPECT_TRUE(bus_.acquireLock("e", "b", std::numeric_limits<std::int64_t>::max()));
    EXPECT_TRUE(bus_.releaseLock("e", "b"));
    EXPECT_FALSE(bus_.releaseLock("e", "b"));
    EXPECT_TRUE(bus_.acquireLock("e", "a", -1));
    EXPECT_TRUE(bus_.snapshot().locks.empty());
}

TEST_F(CanvasLiveBusTests, ASlowSubscriberLosesTheOldestAlone) {
    const auto slow = bus_.attach();
    for (int i = 0; i < 70; ++i) bus_.update(presence("a", i));
    EXPECT_EQ(bus_.droppedSignalCount(), 6U);
    const auto signals = received(slow);
    ASSERT_EQ(signals.size(), CanvasLiveBus::defaultBufferLimit);
    EXPECT_EQ(std::get<Signal::PresenceChanged>(signals.front()).presence.cursor->x, 6);
    EXPECT_EQ(std::get<Signal::PresenceChanged>(signals.back()).presence.cursor->x, 69);
}

TEST_F(CanvasLiveBusTests, NothingFallsBetweenASnapshotAndWhatFollows) {
    constexpr int updates = 400;
    std::thread busy([&] {
        for (int i = 1; i <= updates; ++i) bus_.update(presence("a", i));
    });
    for (int round = 0; round < 40; ++round) {
        const auto attachment = bus_.attach();
        double seen = attachment.snapshot.presence.empty() ? 0 : attachment.snapshot.presence[0].cursor->x;
        for (int i = 0; i < 10; ++i) {
            const auto next = attachment.ephemeralSignals->receive(std::chrono::milliseconds(1));
            if (!next || bus_.droppedSignalCount() > 0) break;
            const auto x = std::get<Signal::PresenceChanged>(next->value).presence.cursor->x;
            EXPECT_EQ(x, seen + 1);
            seen = x;
        }
        bus_.detach(attachment.id);
    }
    busy.join();
    EXPECT_EQ(bus_.snapshot().presence[0].cursor->x, updates);
}

}  // namespace
}  // namespace tarvo
