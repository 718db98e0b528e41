#include "TarvoHost/ApprovalDesk.hpp"

#include <gtest/gtest.h>

#include <future>

#include "Eventually.hpp"
#include "Platform/SimulatedClock.hpp"

namespace tarvo {
namespace {

using Verdict = ApprovalDesk::Verdict;

/// A client that goes when it is told to.
class FakeClient final : public HTTPClientPresence {
  public:
    void whenGone(std::function<void()> notice) override { notice_.set_value(std::move(notice)); }
    void go() { notice_.get_future().get()(); }

  private:
    std::promise<std::function<void()>> notice_;
};

class ApprovalDeskTests : public testing::Test {
  protected:
    /// Asks without waiting for anybody.
    ApprovalDesk::Outcome ask(const ApprovalSubject& subject) {
        FakeClient client;
        return quick_.ask(subject, client);
    }

    SimulatedClock clock_{{1'000'000}};
    ApprovalDesk quick_{clock_, {.wait = std::chrono::milliseconds(0), .lifetime = std::chrono::minutes(10)}};
    ApprovalDesk patient_{clock_, {.wait = std::chrono::minutes(10), .lifetime = std::chrono::minutes(10)}};
    const ApprovalSubject subject_{UUID::random(), "Agent", "session_close", "digest", "summary", "reason"};
};

TEST_F(ApprovalDeskTests, ARequestStandsUntilItsTimeIsOverWhateverWasDecided) {
    const auto first = ask(subject_);
    EXPECT_EQ(first.verdict, Verdict::undecided);
    EXPECT_EQ(first.timeLeftMS, 600'000);
    clock_.advance(599'999);
    EXPECT_EQ(quick_.list().at(0).timeLeftMS, 1);
    // Asking again gives the person the whole time again.
    EXPECT_EQ(ask(subject_).id, first.id);
    EXPECT_EQ(quick_.list().at(0).timeLeftMS, 600'000);
    clock_.advance(600'000);
    EXPECT_TRUE(quick_.list().empty());
    const auto late = quick_.decide(first.id, true);
    ASSERT_FALSE(late);
    EXPECT_NE(late.error().find("No open request has the id " + first.id), std::string::npos);

    const auto approved = ask(subject_);
    EXPECT_NE(approved.id, first.id);
    EXPECT_TRUE(quick_.decide(approved.id, true));
    clock_.advance(600'000);
    // An approval that nobody used in time is none.
    const auto rejected = ask(subject_);
    EXPECT_EQ(rejected.verdict, Verdict::undecided);
    EXPECT_TRUE(quick_.decide(rejected.id, false));
    EXPECT_FALSE(quick_.decide(rejected.id, true));
    clock_.advance(599'999);
    EXPECT_EQ(ask(subject_).verdict, Verdict::rejected);
    clock_.advance(1);
    EXPECT_EQ(ask(subject_).verdict, Verdict::undecided);
}

TEST_F(ApprovalDeskTests, AnApprovalIsBoundToAgentToolAndArguments) {
    const auto asked = ask(subject_);
    EXPECT_TRUE(quick_.decide(asked.id, true));
    auto otherAgent = subject_;
    otherAgent.agentID = UUID::random();
    auto otherTool = subject_;
    otherTool.tool = "canvas_delete";
    auto otherArguments = subject_;
    otherArguments.argumentsDigest = "another digest";
    for (const auto& other : {otherAgent, otherTool, otherArguments}) {
        const auto outcome = ask(other);
        EXPECT_EQ(outcome.verdict, Verdict::undecided);
        EXPECT_NE(outcome.id, asked.id);
    }
    EXPECT_EQ(ask(subject_).verdict, Verdict::approved);
    EXPECT_EQ(ask(subject_).verdict, Verdict::undecided);
}

TEST_F(ApprovalDeskTests, OneApprovalLetsOneOfManyWaitingCallsThrough) {
    constexpr std::size_t count = 8;
    std::vector<FakeClient> clients(count);
    std::vector<std::future<ApprovalDesk::Outcome>> calls;
    for (auto& client : clients)
        calls.push_back(std::async(std::launch::async, [&] { return patient_.ask(subject_, client); }));
    EXPECT_TRUE(eventually([&] { return patient_.list().size() == count; }));
    const auto chosen = patient_.list().at(3).id;
    EXPECT_TRUE(patient_.decide(chosen, true));
    EXPECT_FALSE(patient_.decide(chosen, true));
    EXPECT_TRUE(eventually([&] { return patient_.list().size() == count - 1; }));
    patient_.close();
    std::size_t approved = 0;
    for (auto& call : calls) {
        const auto outcome = call.get();
        if (outcome.verdict != Verdict::approved) {
            EXPECT_EQ(outcome.verdict, Verdict::closed);
            continue;
        }
        EXPECT_EQ(outcome.id, chosen);
        ++approved;
    }
    EXPECT_EQ(approved, 1U);
    FakeClient late;
    EXPECT_EQ(patient_.ask(subject_, late).verdict, Verdict::closed);
}

TEST_F(ApprovalDeskTests, AClientThatGoesTakesItsRequestWithIt) {
    FakeClient client;
    auto call = std::async(std::launch::async, [&] { return patient_.ask(subject_, client); });
    EXPECT_TRUE(eventually([&] { return patient_.list().size() == 1; }));
    const auto id = patient_.list().at(0).id;
    const auto seen = patient_.revision();
    auto change =
        std::async(std::launch::async, [&] { return patient_.waitForChange(seen, std::chrono::minutes(1)); });
    client.go();
    EXPECT_EQ(call.get().verdict, Verdict::withdrawn);
    EXPECT_TRUE(patient_.list().empty());
    EXPECT_FALSE(patient_.decide(id, true));
    EXPECT_GT(change.get(), seen);
}

}  // namespace
}  // namespace tarvo
