#include <gtest/gtest.h>

#include <limits>

#include "Mesh/AcceptanceGate.hpp"
#include "Mesh/CascadeAdmission.hpp"
#include "Mesh/FreshContextVerifier.hpp"
#include "Mesh/HumanTalk.hpp"

namespace tarvo {
namespace {

constexpr auto deepest = std::numeric_limits<std::int64_t>::max();
using Cascade = CascadeAdmission;
using Admission = CascadeAdmission::Admission;

TEST(CascadeAdmissionTests, TheDepthOfATurnHasACeiling) {
    struct Row {
        Cascade::Origin origin;
        std::int64_t ceiling;
        Admission expected;
    };
    const Row rows[] = {
        {Cascade::AgentReply{0}, 0, Cascade::RefusedDepthCeiling{1, 0}},
        {Cascade::AgentReply{-3}, 0, Cascade::RefusedDepthCeiling{1, 0}},
        {Cascade::AgentReply{deepest}, 5, Cascade::RefusedDepthCeiling{deepest, 5}},
        {Cascade::AgentReply{2}, 3, Cascade::Admit{}},
        {Cascade::ThreadContinuation{100}, 0, Cascade::Admit{}},
        {Cascade::ThreadContinuation{deepest}, 0, Cascade::Admit{}},
        {Cascade::Human{}, 0, Cascade::Admit{}},
        {Cascade::Human{}, -1, Cascade::RefusedDepthCeiling{0, -1}},
    };
    for (const auto& row : rows) {
        Cascade cascade;
        cascade.maxCascadeDepth = row.ceiling;
        EXPECT_EQ(cascade.admit({.origin = row.origin}), row.expected);
        const bool isAdmitted = row.expected == Admission(Cascade::Admit{});
        EXPECT_EQ(cascade.runsSpent({}), isAdmitted ? 1 : 0);
        if (isAdmitted) {
            EXPECT_EQ(cascade.admit({.origin = row.origin}), Admission(Cascade::RefusedDuplicateTurn{}));
            EXPECT_EQ(cascade.runsSpent({}), 1);
        }
    }
}

TEST(CascadeAdmissionTests, ARefusalRecordsNothing) {
    Cascade cascade;
    cascade.maxRunsPerCascade = 2;
    const auto root = UUID::random();
    const auto turn = [&](std::int64_t inFlight) {
        return Cascade::Turn{root, UUID::random(), UUID::random(), Cascade::Human{}, inFlight, {}};
    };
    EXPECT_EQ(cascade.remainingRuns(root), 2);
    auto first = turn(3);
    EXPECT_EQ(cascade.admit(first), Admission(Cascade::RefusedConcurrencyCeiling{}));
    first.inFlight = 2;
    EXPECT_EQ(cascade.admit(first), Admission(Cascade::Admit{}));
    EXPECT_EQ(cascade.admit(turn(0)), Admission(Cascade::Admit{}));
    EXPECT_EQ(cascade.remainingRuns(root), 0);
    EXPECT_EQ(cascade.admit(turn(3)), Admission(Cascade::RefusedCascadeBudget{}));
    auto other = turn(0);
    other.rootTriggerID = UUID::random();
    EXPECT_EQ(cascade.admit(other), Admission(Cascade::Admit{}));
    cascade.maxRunsPerCascade = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(cascade.remainingRuns(UUID::random()), 0);
    other = turn(0);
    other.rootTriggerID = UUID::random();
    EXPECT_EQ(cascade.admit(other), Admission(Cascade::RefusedCascadeBudget{}));
}

TEST(CascadeAdmissionTests, AClockThatIsSetBackLetsNoTimePass) {
    Cascade cascade;
    cascade.cooldown = 1.5;
    const auto root = UUID::random();
    const auto agent = UUID::random();
    const auto at = [&](std::int64_t milliseconds) {
        return cascade.admit({root, UUID::random(), agent, Cascade::Human{}, 0, {milliseconds}});
    };
    EXPECT_EQ(at(10'000), Admission(Cascade::Admit{}));
    EXPECT_EQ(at(11'499), Admission(Cascade::RefusedCooldown{}));
    EXPECT_EQ(at(-90'000), Admission(Cascade::RefusedCooldown{}));
    EXPECT_EQ(at(11'500), Admission(Cascade::Admit{}));
}

TEST(CascadeAdmissionTests, APeersClaimOnlyTightens) {
    CascadeExtensionV1 claim;
    claim.triggerDepth = 4;
    claim.treeBudgetRemaining = {10, 200};
    const CascadeTreeBudget local{20, 100};
    const CascadeTreeBudget foreign{3, 300};
    using Resolved = Cascade::ResolvedCascade;
    EXPECT_EQ(Cascade::resolve(claim, 2, local, foreign), (Resolved{5, {10, 100}, false}));
    EXPECT_EQ(Cascade::resolve(claim, 6, local, foreign), (Resolved{7, {10, 100}, false}));
    EXPECT_EQ(Cascade::resolve(claim, deepest, local, foreign).effectiveDepth, deepest);
    EXPECT_EQ(Cascade::resolve(claim, std::nullopt, local, foreign), (Resolved{0, {3, 200}, true}));
}

constexpr std::string_view notPassed = "Acceptance check did not pass; task remains incomplete.";
constexpr std::string_view otherCommand =
    "Recorded acceptance command does not match the task acceptance check; task remains incomplete.";
constexpr std::string_view badExit =
    "Recorded acceptance command did not exit successfully; task remains incomplete.";
constexpr std::string_view noVerdict =
    "Fresh-context verification did not produce a passing independent verdict; task remains incomplete.";

TaskEnvelope taskToTest() {
    TaskEnvelope envelope;
    envelope.acceptanceCheck.passFailCommand = "make test";
    return envelope;
}

TaskEnvelope::Evidence goodEvidence() {
    TaskEnvelope::Evidence evidence;
    evidence.acceptancePassed = true;
    evidence.passFailCommand = "make test";
    evidence.passFailExitStatus = 0;
    evidence.verifierPassed = true;
    return evidence;
}

TEST(AcceptanceGateTests, TheFirstFaultIsTheReason) {
    const auto envelope = taskToTest();
    struct Row {
        std::function<void(TaskEnvelope::Evidence&)> change;
        std::string_view reason;
    };
    using Provenance = TaskEnvelope::Evidence::Provenance;
    const Row rows[] = {
        {[](auto&) {}, ""},
        {[](auto& evidence) { evidence.acceptancePassed = false, evidence.passFailCommand = "x"; },
         notPassed},
        {[](auto& evidence) { evidence.passFailCommand += " ", evidence.passFailExitStatus = 1; },
         otherCommand},
        {[](auto& evidence) { evidence.passFailExitStatus = 1, evidence.verifierPassed = false; }, badExit},
        {[](auto& evidence) { evidence.passFailExitStatus.reset(); }, badExit},
        {[](auto& evidence) { evidence.verifierPassed = false; }, noVerdict},
        {[](auto& evidence) { evidence.verifierPassed.reset(); }, noVerdict},
        {[](auto& evidence) {
             evidence.provenance = Provenance::llmJudge;
             evidence.passFailCommand.clear();
             evidence.passFailExitStatus.reset();
         },
         ""},
        {[](auto& evidence) {
             evidence.provenance = Provenance::llmJudge;
             evidence.verifierPassed.reset();
         },
         noVerdict},
    };
    for (const auto& row : rows) {
        AcceptanceGate gate;
        auto evidence = goodEvidence();
        row.change(evidence);
        const auto expected = row.reason.empty()
                                  ? AcceptanceGate::Decision(AcceptanceGate::Accept{})
                                  : AcceptanceGate::Decision(AcceptanceGate::Block{std::string(row.reason)});
        EXPECT_EQ(gate.evaluate(envelope, evidence), expected);
        EXPECT_EQ(gate.ledger.count(envelope.id), row.reason.empty() ? 0 : 1);
    }
}

TEST(AcceptanceGateTests, RefusalsInARowCallForAPerson) {
    const auto envelope = taskToTest();
    const AcceptanceGate::Decision block = AcceptanceGate::Block{std::string(notPassed)};
    AcceptanceGate gate;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 7; ++i) EXPECT_EQ(gate.evaluate(envelope, std::nullopt), block);
        EXPECT_EQ(gate.evaluate(taskToTest(), std::nullopt), block) << "another task's count is its own";
        EXPECT_EQ(gate.evaluate(envelope, std::nullopt),
                  AcceptanceGate::Decision(
                      AcceptanceGate::Escalate{"Acceptance was refused 8 consecutive times. " +
                                               std::string(notPassed) + " Escalation required."}));
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(gate.evaluate(envelope, std::nullopt), block);
    EXPECT_EQ(gate.evaluate(envelope, goodEvidence()), AcceptanceGate::Decision(AcceptanceGate::Accept{}));
    EXPECT_EQ(gate.evaluate(envelope, std::nullopt), block);
    gate.maxConsecutiveBlocks = 0;
    EXPECT_TRUE(std::holds_alternative<AcceptanceGate::Escalate>(gate.evaluate(envelope, std::nullopt)));
}

TEST(FreshContextVerifierTests, TheReviewerSeesTheEndStateAlone) {
    const auto request = FreshContextVerifierRequestBuilder::build(
        "+ {0} %s", {{{}, "log", "out/log.txt", {}}, {{}, "page", "out/index.html", {}}},
        {"make test", "Open the page"}, "I am sure that this is right");
    EXPECT_EQ(
        request.instruction,
        R"(Review the proposed end state using ONLY the supplied diff, artifacts, and acceptance criteria.
Flag only gaps that affect correctness or the stated requirements; everything else is optional.
Judge the end state, not intermediate steps. Return exactly `VERDICT: PASS` or `VERDICT: FAIL`, followed by a concise rationale.

ACCEPTANCE CRITERIA
Pass/fail command: make test
End-to-end verification: Open the page

DIFF / PROPOSED END STATE
+ {0} %s

ARTIFACTS
log: out/log.txt
page: out/index.html)");
    EXPECT_TRUE(FreshContextVerifierRequestBuilder::build("", {}, {}, "").instruction.ends_with("\n(none)"));
}

TEST(FreshContextVerifierTests, AVerdictIsTheFirstWordsOrNone) {
    const std::pair<std::string_view, std::optional<bool>> rows[] = {
        {"VERDICT: PASS", true},
        {" \n\tVERDICT: PASS\nAll is well.", true},
        {"VERDICT: PASS.", true},
        {"VERDICT: FAIL — VERDICT: PASS was not earned", false},
        {"VERDICT: FAIL", false},
        {"", {}},
        {"VERDICT:", {}},
        {"VERDICT: PAS", {}},
        {"VERDICT: PASSABLE", {}},
        {"VERDICT: PASS/FAIL", {}},
        {"verdict: pass", {}},
        {"I think: VERDICT: PASS", {}},
        {"`VERDICT: PASS` or `VERDICT: FAIL`", {}},
    };
    for (const auto& [output, verdict] : rows) EXPECT_EQ(freshContextVerdict(output), verdict) << output;
}

TEST(HumanTalkTests, ARefusalHasWords) {
    const std::pair<HumanTalkRefusal, std::pair<std::string_view, std::string_view>> rows[] = {
        {HumanTalkRefusal::emptyMessage, {"emptyMessage", "Nothing to send."}},
        {HumanTalkRefusal::meshUnavailable, {"meshUnavailable", "Agent messaging isn't running yet."}},
        {HumanTalkRefusal::noProviderConfigured,
         {"noProviderConfigured", "No AI provider is configured for this agent."}},
        {HumanTalkRefusal::notReachable, {"notReachable", "This agent can't be reached right now."}},
        {HumanTalkRefusal::conversationsStopped,
         {"conversationsStopped", "Agent conversations are stopped."}},
    };
    for (const auto& [refusal, words] : rows) {
        EXPECT_EQ(rawValue(refusal), words.first);
        EXPECT_EQ(HumanTalkAvailability{refusal}.promptText(), words.second);
        EXPECT_EQ(HumanTalkOutcome{refusal}.refusalText(), words.second);
    }
    EXPECT_EQ(HumanTalkAvailability().promptText(), "Press T to talk");
    EXPECT_EQ(HumanTalkOutcome().refusalText(), std::nullopt);
}

}  // namespace
}  // namespace tarvo
