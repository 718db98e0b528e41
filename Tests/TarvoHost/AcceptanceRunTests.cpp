#include "TarvoHost/AcceptanceRun.hpp"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "Mesh/AcceptanceGate.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/SimulatedClock.hpp"
#include "TarvoHost/ProviderReviewer.hpp"
#include "TemporaryDirectory.hpp"
#include "Text/UTF8.hpp"
#include "Worktrees/ProcessGitRunner.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

/// A reviewer that is a shell script.
ProviderReviewer scriptedReviewer(const TemporaryDirectory& place, const std::string& script,
                                  std::chrono::milliseconds timeout = 60s, const std::string& provider = "") {
    return ProviderReviewer({.providerID = provider,
                             .command = {"/bin/sh", "-c", script},
                             .directory = place.path(),
                             .timeout = timeout});
}

FreshContextVerificationRequest anyRequest() {
    return FreshContextVerifierRequestBuilder::build("the diff", {}, {"true", "look"}, "");
}

TEST(ProviderReviewerTests, TheFirstWordsOfASuccessfulRunAreTheVerdict) {
    const TemporaryDirectory place;
    struct Row {
        std::string script;
        std::string provider;
        std::optional<bool> verdict;
        std::string_view output;
    };
    const std::string frame =
        R"({"type":"assistant","message":{"content":[{"type":"text","text":"VERDICT: FAIL no"}]}})";
    const Row rows[] = {
        {"echo 'VERDICT: PASS'; echo fine", "", true, "VERDICT: PASS\nfine\n"},
        {"printf '\\n  VERDICT: FAIL a\\377b'", "", false, "\n  VERDICT: FAIL a\uFFFDb"},
        {"echo '" + frame + "'", "claude", false, "VERDICT: FAIL no"},
        {"cat >/dev/null; pwd >/dev/null; echo 'VERDICT: PASS'", "codex", true, "VERDICT: PASS\n"},
        {"echo 'All is well. VERDICT: PASS'", "", {}, "it said: All is well. VERDICT: PASS"},
        {":", "", {}, "it said nothing"},
        {"echo 'VERDICT: PASS'; echo broken >&2; exit 3", "", {}, "(exit status 3), and it said: broken"},
        {"echo 'VERDICT: PASS'; kill -9 $$", "", {}, "(signal 9)"},
        {"grep -q '^the diff$' && echo 'VERDICT: PASS'", "", true, "VERDICT: PASS\n"},
    };
    for (const auto& row : rows) {
        auto reviewer = scriptedReviewer(place, row.script, 60s, row.provider);
        const auto result = reviewer.verify(anyRequest());
        ASSERT_EQ(result.has_value(), row.verdict.has_value()) << row.script;
        if (result) {
            EXPECT_EQ(*result, (FreshContextVerificationResult{*row.verdict, std::string(row.output)}));
        } else {
            EXPECT_NE(result.error().find(row.output), std::string::npos) << result.error();
        }
    }
}

TEST(ProviderReviewerTests, WhatDoesNotEndOrStartIsNoVerdict) {
    const TemporaryDirectory place;
    const auto slow = scriptedReviewer(place, "echo 'VERDICT: PASS'; sleep 600", 300ms).verify(anyRequest());
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().find("no verdict within"), std::string::npos) << slow.error();
    ProviderReviewer missing({.command = {"no-such-program-of-ours"}, .directory = place.path()});
    ASSERT_FALSE(missing.verify(anyRequest()));
    EXPECT_FALSE(ProviderReviewer({}).verify(anyRequest()));
    for (const auto& id : ProviderReviewer::providerIDs())
        EXPECT_EQ(ProviderReviewer::command(id)->front(), id);
    EXPECT_FALSE(ProviderReviewer::command("nobody"));
}

class AcceptanceRunTests : public testing::Test {
  protected:
    Result<AcceptanceRun::Outcome, std::string> run(const std::string& command,
                                                    std::chrono::milliseconds timeout = 60s,
                                                    FreshContextVerifier* verifier = nullptr) {
        envelope.acceptanceCheck = {command, "Look at it"};
        return AcceptanceRun(git, clock).run({envelope, place.path(), timeout, verifier});
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(place / name) << text; }

    TemporaryDirectory place;
    ProcessGitRunner git;
    SimulatedClock clock{Milliseconds{1'700'000'000'000}};
    TaskEnvelope envelope;
};

TEST_F(AcceptanceRunTests, TheEvidenceTellsWhatTheCommandDid) {
    struct Row {
        std::string command;
        bool passed;
        std::int32_t status;
        std::string_view output;
    };
    const Row rows[] = {
        {"echo out; echo err >&2; echo out", true, 0, "out\nerr\nout\n"},
        {"echo \"it's $((1+1))\" ; # a comment", true, 0, "it's 2\n"},
        {"printf 'a\\377\\n'; exit 7", false, 7, "a\uFFFD\n"},
        {"kill -15 $$", false, 143, ""},
        {"read answer && echo got", false, 1, ""},
        {"no-such-program-of-ours 2>/dev/null", false, 127, ""},
        {"basename \"$PWD\" | cut -c1-11", true, 0, "tarvo-test-\n"},
    };
    for (const auto& row : rows) {
        const auto outcome = run(row.command);
        ASSERT_TRUE(outcome);
        TaskEnvelope::Evidence expected;
        expected.acceptancePassed = row.passed;
        expected.passFailCommand = row.command;
        expected.passFailOutput = row.output;
        expected.passFailExitStatus = row.status;
        expected.endToEndVerification = "Look at it";
        expected.recordedAt = {clock.now()};
        EXPECT_EQ(outcome->evidence, expected) << row.command;
    }
    EXPECT_FALSE(run(" \n"));
    EXPECT_FALSE(run(std::string("true\0", 5)));
    EXPECT_FALSE(AcceptanceRun(git, clock).run({envelope, place / "missing"}));
}

TEST_F(AcceptanceRunTests, WhatHangsIsEndedWithAllThatItStarted) {
    // The one in the background ignores the request to end, and would make its file.
    const auto outcome =
        run("echo begun; (trap '' TERM; sleep 1.5; echo > survived) & trap 'exit 0' TERM; sleep 600 & wait",
            400ms);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->timedOut);
    EXPECT_FALSE(outcome->evidence.acceptancePassed);
    EXPECT_EQ(outcome->evidence.passFailExitStatus, std::nullopt);
    EXPECT_TRUE(outcome->evidence.passFailOutput.starts_with("begun\n"));
    std::this_thread::sleep_for(1600ms);
    EXPECT_FALSE(fileExists(place / "survived"));

    const FileDescriptor stop(::eventfd(1, EFD_CLOEXEC));
    envelope.acceptanceCheck = {"exec sleep 600", "Look at it"};
    const auto stopped =
        AcceptanceRun(git, clock)
            .run({.envelope = envelope, .directory = place.path(), .stopDescriptor = stop.number()});
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->timedOut);
    EXPECT_FALSE(stopped->evidence.acceptancePassed);
}

TEST_F(AcceptanceRunTests, OfALongOutputBeginningAndEndAreKept) {
    const auto outcome = run("echo first; yes 'ü' | head -c 3000000; echo; echo last");
    ASSERT_TRUE(outcome);
    const auto& output = outcome->evidence.passFailOutput;
    EXPECT_TRUE(output.starts_with("first\nü\n") && output.ends_with("\nlast\n"));
    EXPECT_LT(output.size(), AcceptanceRun::keptFromBeginning + AcceptanceRun::keptFromEnd + 100);
    EXPECT_NE(output.find(" bytes are left out here]"), std::string::npos);
    EXPECT_TRUE(isValidUTF8(output));

    const auto endless = run("yes", 700ms);
    ASSERT_TRUE(endless);
    EXPECT_TRUE(endless->timedOut);
    EXPECT_LT(endless->evidence.passFailOutput.size(), 2 * AcceptanceRun::keptFromEnd);
    EXPECT_NE(endless->evidence.passFailOutput.find("the rest was not read"), std::string::npos);
}

TEST_F(AcceptanceRunTests, OnlyAPassingCommandAndVerdictAreAccepted) {
    const auto accepts = [&](const std::string& command, const std::string& script) {
        auto reviewer = scriptedReviewer(place, script);
        const auto outcome = run(command, 60s, &reviewer);
        AcceptanceGate gate;
        return std::holds_alternative<AcceptanceGate::Accept>(gate.evaluate(envelope, outcome->evidence));
    };
    EXPECT_TRUE(accepts("true", "echo 'VERDICT: PASS'"));
    EXPECT_FALSE(accepts("true", "echo 'VERDICT: FAIL'"));
    EXPECT_FALSE(accepts("true", "echo PASS"));
    EXPECT_FALSE(accepts("false", "echo 'VERDICT: PASS'; echo > asked"));
    EXPECT_FALSE(fileExists(place / "asked"));

    auto silent = scriptedReviewer(place, ":");
    const auto outcome = run("true", 60s, &silent);
    EXPECT_EQ(outcome->evidence.verifierPassed, std::nullopt);
    EXPECT_EQ(outcome->evidence.verifierOutput, outcome->verifierTrouble);
}

TEST_F(AcceptanceRunTests, TheReviewerSeesWhatIsInNoCommit) {
    const AcceptanceRun acceptance(git, clock);
    EXPECT_EQ(acceptance.diff(place.path()), "(no diff: the directory is in no git repository)");
    ASSERT_TRUE(git.runChecked({"init", "-q"}, place.path()));
    EXPECT_EQ(acceptance.diff(place.path()), "(no diff: nothing differs from where the branch began)");
    write("kept.txt", "old\n");
    write("other.txt", "same\n");
    ASSERT_TRUE(git.runChecked({"add", "."}, place.path()));
    const auto first = acceptance.diff(place.path());
    EXPECT_TRUE(first.starts_with("New files that are in no commit:\nkept.txt\nother.txt\n\ndiff ")) << first;
    EXPECT_NE(first.find("+old\n"), std::string::npos) << first;
    ASSERT_TRUE(git.runChecked({"-c", "user.name=a", "-c", "user.email=a@b.invalid", "commit", "-qm", "one"},
                               place.path()));
    write("kept.txt", "new\xFF\n");
    write("fresh.txt", "");
    write("a\nb", "under a name of two lines\n");
    std::filesystem::create_symlink("/no/such/place", place / "nowhere");
    std::filesystem::create_directory(place / "below");
    // A program that the repository names for its diffs is not run.
    write("show.sh", "#!/bin/sh\necho forged\n");
    ::chmod((place / "show.sh").c_str(), 0755);
    ASSERT_TRUE(git.runChecked({"config", "diff.external", (place / "show.sh").native()}, place.path()));
    const auto diff = acceptance.diff(place / "below");
    EXPECT_NE(diff.find("-old\n+new\uFFFD\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("New files that are in no commit:\na b\nfresh.txt\nnowhere\nshow.sh\n"),
              std::string::npos)
        << diff;
    EXPECT_NE(diff.find("\n+echo forged"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("\nforged"), std::string::npos) << diff;
    EXPECT_NE(diff.find("+under a name of two lines"), std::string::npos) << diff;
    EXPECT_NE(diff.find("+/no/such/place"), std::string::npos) << diff;
    EXPECT_EQ(git.runChecked({"diff", "--cached", "--name-only"}, place.path())->standardOutput, "");

    write("other.txt", std::string(AcceptanceRun::maxDiffBytes, 'x') + "\n");
    write("large.txt", std::string(3 << 20, 'y') + "\n");
    const auto bounded = acceptance.diff(place.path());
    EXPECT_LT(bounded.size(), AcceptanceRun::maxDiffBytes + 100);
    EXPECT_TRUE(bounded.ends_with(" bytes are left out here]"));
}

TEST_F(AcceptanceRunTests, TheReviewerSeesWhatTheBranchHasCommitted) {
    const AcceptanceRun acceptance(git, clock);
    const auto commit = [&](const std::string& name) {
        write(name, "text of " + name + "\n");
        ASSERT_TRUE(git.runChecked({"add", "."}, place.path()));
        ASSERT_TRUE(git.runChecked(
            {"-c", "user.name=a", "-c", "user.email=a@b.invalid", "commit", "-qm", "one"}, place.path()));
    };
    ASSERT_TRUE(git.runChecked({"init", "-q", "-b", "main"}, place.path()));
    commit("before.txt");
    ASSERT_TRUE(git.runChecked({"checkout", "-qb", "work"}, place.path()));
    EXPECT_EQ(acceptance.diff(place.path()), "(no diff: nothing differs from where the branch began)");
    commit("committed.txt");
    write("fresh.txt", "not yet\n");
    const auto diff = acceptance.diff(place.path());
    EXPECT_NE(diff.find("+text of committed.txt\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("+not yet"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("before.txt"), std::string::npos) << diff;
}

}  // namespace
}  // namespace tarvo
