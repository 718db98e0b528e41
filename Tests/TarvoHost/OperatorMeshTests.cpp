#include "TarvoHost/OperatorMesh.hpp"

#include <gtest/gtest.h>

#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

const Json countContract{
    {"objective", "Count the lines"},
    {"outputFormat", "One number"},
    {"toolAndSourceGuidance", "wc"},
    {"boundaries", "Change nothing"},
    {"filesAndInterfaces", {"README.md"}},
    {"contextID", "the count"},
    {"acceptanceCheck", {{"passFailCommand", "test -s README.md"}, {"endToEndVerification", "Open it"}}}};

/// What a person does to the mesh of Ada and Bob, who have a provider, and Cy, who has none.
class OperatorMeshTests : public testing::Test {
  protected:
    static RunningHost withAgents() {
        return RunningHost({}, [](const HostPaths& paths) {
            std::vector<AgentRosterRecord> agents;
            for (const auto* name : {"Ada", "Bob", "Cy", "Bob"}) {
                agents.push_back(agentNamed(name));
                if (agents.size() != 3) agents.back().defaultProviderID = "claude";
            }
            agents.back().homeSlug = "Bob_2";
            writeRoster(paths, agents);
        });
    }
    /// What is refused, in words.
    [[nodiscard]] std::string refusal(const OperatorRequest& request) const {
        return home_.ask(request, 409).value("error", "");
    }
    [[nodiscard]] Json peer(const std::string& handle) const {
        for (const auto& each : home_.ask({.operation = "mesh.peers"})) {
            if (each["handle"] == handle) return each;
        }
        return {};
    }
    [[nodiscard]] CallResult write(const std::string& from, const std::string& to, const std::string& text,
                                   const Json& task = nullptr) const {
        Json arguments{{"to", to}, {"text", text}};
        if (!task.is_null()) arguments["task"] = task;
        return home_.agent(from).call("agent_reply", arguments);
    }

    RunningHost home_ = withAgents();
};

TEST_F(OperatorMeshTests, EveryRefusalSaysWhyAndChangesNothing) {
    const auto settings = readFile(home_.paths().meshSettings(), 10'000).value();
    const std::pair<OperatorRequest, std::string> refused[] = {
        {{.operation = "mesh.send", .agent = "Dan", .text = "Hello"}, "No agent is called Dan."},
        {{.operation = "mesh.send", .agent = "Bob", .text = "Hello"}, "Several agents are called Bob."},
        {{.operation = "mesh.send", .agent = "person", .text = "Hello"}, "That is you."},
        {{.operation = "mesh.send", .agent = "Ada", .text = " \n"}, "Nothing to send."},
        {{.operation = "mesh.send", .agent = "Cy", .text = "Hello"},
         "No AI provider is configured for this agent."},
        {{.operation = "mesh.mail", .agent = "Ada", .flag = true}, "Only your own mail is taken"},
        {{.operation = "mesh.mute", .agent = "Ada", .sender = "Ada"}, "Nobody writes to themselves"},
        {{.operation = "mesh.mute", .agent = "person", .sender = "Ada"},
         "Only agents are muted, and for agents."},
        {{.operation = "mesh.mute", .agent = "Ada", .sender = "person"},
         "Only agents are muted, and for agents."},
        {{.operation = "mesh.zone", .agent = "Ada", .text = "Two words"}, "A zone is named by"},
        {{.operation = "mesh.zone", .agent = "person", .text = "here"}, "You stand in no zone."},
        {{.operation = "mesh.task", .id = "x"}, "x is no task's id."},
        {{.operation = "mesh.cancel", .id = UUID::random().text()}, "There is no task"},
        {{.operation = "mesh.judge", .id = UUID::random().text(), .text = "{}"}, "There is no task"},
        {{.operation = "mesh.burn"}, "This host does not know the operation mesh.burn."}};
    for (const auto& [request, words] : refused)
        EXPECT_NE(refusal(request).find(words), std::string::npos) << request.operation << refusal(request);
    EXPECT_TRUE(home_.ask({.operation = "mesh.mail"}).empty());
    EXPECT_EQ(readFile(home_.paths().meshSettings(), 10'000).value(), settings);
}

TEST_F(OperatorMeshTests, WhatAPersonSetsHoldsForAgentsAndOutlivesTheHost) {
    home_.ask({.operation = "mesh.mute", .agent = "bob", .sender = "ada"});
    home_.ask({.operation = "mesh.zone", .agent = "Ada", .text = "backend"});
    EXPECT_TRUE(write("Ada", "bob", "Hello").isRefusedWith("muted"));
    home_.ask({.operation = "mesh.stop"});
    EXPECT_EQ(refusal({.operation = "mesh.send", .agent = "Ada", .text = "Hello"}),
              "Agent conversations are stopped.");
    home_.stop();
    ASSERT_EQ(home_.start(), "");
    EXPECT_EQ(peer("bob")["muted"], Json::array({"ada"}));
    EXPECT_EQ(peer("ada")["zone"], "backend");
    EXPECT_TRUE(write("Bob", "ada", "Hello").isRefusedWith("Agent conversations are stopped."));
    EXPECT_NE(home_.ask({.operation = "status"})["notices"].dump().find("tarvo mesh resume"),
              std::string::npos);
    home_.ask({.operation = "mesh.resume"});
    home_.ask({.operation = "mesh.unmute", .agent = "bob", .sender = "ada"});
    home_.ask({.operation = "mesh.zone", .agent = "Ada"});
    EXPECT_TRUE(write("Ada", "bob", "Hello").isOk());
    EXPECT_FALSE(peer("bob").contains("muted"));
    EXPECT_FALSE(peer("ada").contains("zone"));
    EXPECT_EQ(peer("bob")["waitingMail"], 1);
}

TEST_F(OperatorMeshTests, APersonAndAnAgentAnswerEachOther) {
    ASSERT_TRUE(write("Ada", "person", "May I?").isOk());
    ASSERT_EQ(home_.ask({.operation = "mesh.mail", .agent = "person"}).size(), 1U);
    EXPECT_EQ(home_.ask({.operation = "mesh.mail", .flag = true})[0]["text"], "May I?");
    EXPECT_TRUE(home_.ask({.operation = "mesh.mail", .flag = true}).empty());
    home_.ask({.operation = "mesh.send", .agent = "Ada", .text = "You may."});
    const auto threads = home_.ask({.operation = "mesh.threads"});
    ASSERT_EQ(threads.size(), 1U);
    EXPECT_EQ(threads[0]["isOpen"], false);
    const auto inbox = home_.agent("Ada").call("agent_reply");
    EXPECT_NE(inbox.value["rendered"].get<std::string>().find("You may."), std::string::npos) << inbox;
}

TEST_F(OperatorMeshTests, ATaskIsJudgedByItsEvidenceAndEndsOnce) {
    const auto handed = write("Ada", "bob", "Please count.", countContract);
    ASSERT_TRUE(handed.isOk()) << handed;
    const auto id = handed.value["taskId"].get<std::string>();
    const auto judge = [&](const std::string& evidence, int status = 200) {
        return home_.ask({.operation = "mesh.judge", .id = id, .text = evidence}, status);
    };
    const auto state = [&] {
        return home_.ask({.operation = "mesh.task", .id = "tasks/" + id})["envelope"]["state"];
    };
    judge("no evidence", 409);
    EXPECT_EQ(state(), "TASK_STATE_SUBMITTED");
    TaskEnvelope::Evidence evidence{.acceptancePassed = true,
                                    .passFailCommand = "test -s README.md",
                                    .passFailOutput = "fine",
                                    .passFailExitStatus = 0,
                                    .endToEndVerification = "Open it"};
    const auto unreviewed = judge(encodeJSON(evidence));
    EXPECT_EQ(unreviewed["decision"], "blocked");
    EXPECT_NE(unreviewed["reason"], "");
    evidence.verifierPassed = true;
    evidence.verifierOutput = "VERDICT: PASS";
    const auto accepted = judge(encodeJSON(evidence));
    EXPECT_EQ(accepted["decision"], "accepted") << accepted;
    EXPECT_EQ(accepted["record"]["envelope"]["state"], "TASK_STATE_COMPLETED");
    EXPECT_EQ(home_.ask({.operation = "mesh.tasks"})[0]["envelope"]["id"], id);
    EXPECT_NE(refusal({.operation = "mesh.cancel", .id = id}).find("ended already"), std::string::npos);
    EXPECT_EQ(state(), "TASK_STATE_COMPLETED");

    const auto second = write("Bob", "ada", "Please count, too.", countContract);
    const auto other = second.value["taskId"].get<std::string>();
    EXPECT_EQ(home_.ask({.operation = "mesh.cancel", .id = other})["envelope"]["state"],
              "TASK_STATE_CANCELED");
    EXPECT_TRUE(home_.ask({.operation = "mesh.mail", .agent = "Ada"}).empty());
}

}  // namespace
}  // namespace tarvo
