#include "Mesh/MeshMailbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/LivenessFrame.hpp"

namespace tarvo {
namespace {

MeshMailbox::Entry mailNumber(int number, const UUID& thread = UUID::random()) {
    MeshMailbox::Entry entry;
    entry.messageID = UUID::random();
    entry.threadID = thread;
    entry.text = std::to_string(number);
    return entry;
}

std::string textsOf(const std::vector<MeshMailbox::Entry>& entries) {
    std::string texts;
    for (const auto& entry : entries) texts += entry.text;
    return texts;
}

TEST(MeshMailboxTests, AFullBoxDropsItsOldestAndSaysWhich) {
    const auto agent = UUID::random();
    MeshMailbox mailbox;
    std::vector<UUID> sent;
    for (int i = 1; i <= 4; ++i) {
        auto entry = mailNumber(i);
        sent.push_back(entry.messageID);
        EXPECT_EQ(mailbox.deposit(entry, agent), MeshMailbox::DepositOutcome(MeshMailbox::Deposited{}));
    }
    EXPECT_EQ(mailbox.deposit(mailNumber(5), agent),
              MeshMailbox::DepositOutcome(MeshMailbox::DepositedEvictingOldest{sent[0]}));
    EXPECT_EQ(textsOf(mailbox.peek(agent)), "2345");
    for (const std::int64_t depth : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{1}, INT64_MIN}) {
        MeshMailbox narrow(depth);
        for (int i = 1; i <= 3; ++i) narrow.deposit(mailNumber(i), agent);
        EXPECT_EQ(textsOf(narrow.drain(agent)), "3") << depth;
    }
}

TEST(MeshMailboxTests, DrainingTakesWhatPassesInOrder) {
    const auto agent = UUID::random();
    const auto thread = UUID::random();
    MeshMailbox mailbox;
    for (int i = 1; i <= 4; ++i) mailbox.deposit(mailNumber(i, thread), agent);
    EXPECT_TRUE(mailbox.drain(agent, [](const auto&) { return false; }).empty());
    EXPECT_EQ(textsOf(mailbox.peek(agent)), "1234");
    std::string asked;
    const auto even = mailbox.drain(agent, [&](const auto& entry) {
        asked += entry.text;
        return entry.text == "2" || entry.text == "4";
    });
    EXPECT_EQ(asked, "1234");
    EXPECT_EQ(textsOf(even), "24");
    EXPECT_EQ(textsOf(mailbox.peek(agent)), "13");
    const auto other = UUID::random();
    mailbox.deposit(mailNumber(5, other), agent);
    EXPECT_EQ(mailbox.discard(agent), (std::vector{thread, thread, other}));
    EXPECT_FALSE(mailbox.hasMail(agent));
}

TEST(MeshMailboxTests, OnlyAgentsWithMailArePending) {
    MeshMailbox mailbox;
    std::vector<UUID> agents;
    for (int i = 0; i < 20; ++i) {
        agents.push_back(UUID::random());
        mailbox.deposit(mailNumber(i), agents.back());
    }
    EXPECT_EQ(textsOf(mailbox.drain(agents[3])), "3");
    (void)mailbox.drain(agents[4], [](const auto&) { return true; });
    EXPECT_EQ(mailbox.discard(UUID::random()).size(), 0U);
    EXPECT_FALSE(mailbox.hasMail(agents[3]) || mailbox.hasMail(agents[4]));
    EXPECT_TRUE(mailbox.drain(agents[3], [](const auto&) { return true; }).empty());
    const auto pending = mailbox.pendingAgentIDs();
    EXPECT_EQ(pending.size(), 18U);
    EXPECT_TRUE(std::is_sorted(pending.begin(), pending.end(),
                               [](const UUID& a, const UUID& b) { return a.text() < b.text(); }));
}

TEST(MeshMailboxTests, EvidenceOutlivesItsMailAndAgesByItsLastRecord) {
    const auto agent = UUID::random();
    MeshMailbox mailbox(1);
    auto entry = mailNumber(1);
    entry.taskEnvelope.emplace().evidence.emplace().passFailOutput = "carried";
    const auto carried = entry.taskEnvelope->id;
    mailbox.deposit(entry, agent);
    mailbox.deposit(mailNumber(2), agent);
    (void)mailbox.discard(agent);
    ASSERT_TRUE(mailbox.evidence(carried));
    EXPECT_EQ(mailbox.evidence(carried)->passFailOutput, "carried");

    std::vector<UUID> tasks{carried};
    TaskEnvelope::Evidence evidence;
    while (tasks.size() < MeshMailbox::maxRetainedEvidenceCount) {
        tasks.push_back(UUID::random());
        mailbox.recordEvidence(evidence, tasks.back());
    }
    evidence.passFailOutput = "again";
    mailbox.recordEvidence(evidence, carried);
    mailbox.recordEvidence(evidence, UUID::random());
    EXPECT_EQ(mailbox.evidence(tasks[1]), std::nullopt);
    EXPECT_EQ(mailbox.evidence(carried)->passFailOutput, "again");
    EXPECT_TRUE(mailbox.evidence(tasks[2]));
}

TEST(MailDeliveryPolicyTests, OriginAndLivenessDecide) {
    using Mode = MailDeliveryMode;
    for (const auto priority : {MailPriority::normal, MailPriority::urgent}) {
        for (const bool onOpenThread : {false, true}) {
            const auto mode = [&](bool live, MailOrigin origin) {
                return MailDeliveryPolicy::mode(priority, live, origin, onOpenThread);
            };
            EXPECT_EQ(mode(false, MailOrigin::localHuman), Mode::deliverNow);
            EXPECT_EQ(mode(true, MailOrigin::threadContinuation), Mode::deliverNow);
            EXPECT_EQ(mode(true, MailOrigin::peer), Mode::injectLive);
            EXPECT_EQ(mode(false, MailOrigin::peer), Mode::nextTurn);
        }
    }
}

TEST(LivenessFrameTests, TheFirstThingThatHappenedIsTheReason) {
    using Exit = LivenessFrame::ProcessExit;
    const std::tuple<Exit, LivenessReason, std::string> rows[] = {
        {{.status = 1, .producedReply = true, .wasCancelled = true, .wasTimedOut = true},
         LivenessReason::userStopped,
         "[system:liveness] builder was stopped. Exit status 1. The run was cancelled before it completed."},
        {{.status = -1, .wasTimedOut = true},
         LivenessReason::quiet,
         "[system:liveness] builder produced no output within the idle window. Terminated by signal. No "
         "reply "
         "within the per-run wall-clock ceiling."},
        {{.status = 2, .producedReply = true},
         LivenessReason::errored,
         "[system:liveness] builder failed. Exit status 2. The CLI exited with a non-zero status."},
        {{.producedReply = true},
         LivenessReason::turnEnded,
         "[system:liveness] builder finished its turn. Exit status 0."},
        {{},
         LivenessReason::exited,
         "[system:liveness] builder exited before producing a reply. Exit status 0. Subprocess terminated "
         "before producing a reply."},
    };
    for (auto [exit, reason, text] : rows) {
        exit.peer.handle = *MeshHandle::make("builder");
        const auto frame = LivenessFrame::fromProcessExit(exit);
        EXPECT_EQ(frame.reason, reason);
        EXPECT_EQ(frame.exitCode, exit.status);
        EXPECT_EQ(LivenessFrame::render(frame), text);
    }
}

TEST(LivenessFrameTests, APeersReportIsMarkedAndItsDetailShort) {
    LivenessExtensionV1 frame;
    frame.reason = LivenessReason::awaitingInput;
    frame.source = LivenessSource::peerReport;
    frame.exitCode = -1;
    for (int i = 0; i < 300; ++i) frame.detail = frame.detail.value_or("") + "ü";
    const auto text = LivenessFrame::render(frame);
    const std::string beginning =
        "[system:liveness] unknown-sender is waiting for input. (unverified — reported by a peer, not "
        "observed "
        "here) ";
    EXPECT_TRUE(text.starts_with(beginning)) << text;
    EXPECT_EQ(text.size(), beginning.size() + 400);

    const auto message = LivenessFrame::message(frame, "thread");
    EXPECT_EQ(message.contextId, "thread");
    EXPECT_TRUE(message.textContent().empty() && UUID::parse(message.messageId));
    const auto* carried = message.metadata.find(A2AExtensionRegistry::liveness);
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(*decodeJSONValue<LivenessExtensionV1>(*carried), frame);
}

}  // namespace
}  // namespace tarvo
