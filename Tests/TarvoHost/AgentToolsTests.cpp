#include "TarvoHost/AgentTools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "Platform/Environment.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/WorkspaceTools.hpp"

namespace tarvo {
namespace {

const UUID here = *UUID::parse("10000000-0000-4000-8000-000000000000");
const UUID there = *UUID::parse("20000000-0000-4000-8000-000000000000");

AgentRosterRecord in(const std::optional<UUID>& workspace, const std::string& name) {
    auto agent = agentNamed(name);
    agent.workspaceID = workspace;
    return agent;
}

/// Ada and Bob work here, Cy there, and Dot is pinned to no workspace; a first one is active.
class AgentToolsTests : public testing::Test {
  protected:
    AgentToolsTests()
        : running({}, [this](const HostPaths& paths) {
              EXPECT_TRUE(saveState(paths.workspaces(),
                                    WorkspaceList{{{here, "Here", {1}}, {there, "There", {1}}}, here}));
              writeRoster(paths, agents);
          }) {}

    CallResult call(const std::string& agent, const std::string& tool,
                    const Json& arguments = Json::object()) const {
        return running.agent(agent).call(tool, arguments);
    }
    std::string refusal(const std::string& agent, const std::string& tool, const Json& arguments) const {
        const auto result = call(agent, tool, arguments);
        EXPECT_FALSE(result.isOk()) << tool << arguments << result;
        return result.refusal;
    }
    [[nodiscard]] AgentRosterState roster() const {
        return decodeJSON<AgentRosterState>(readFile(running.paths().roster(), 1 << 20).value()).value();
    }
    [[nodiscard]] std::int64_t spent(const std::string& agent) const {
        for (const auto& limit : running.ask({.operation = "limits"}))
            if (limit.at("resource") == "agent")
                return limit.at("createdByAgent").at(agent).get<std::int64_t>();
        return -1;
    }
    void allow(const std::string& tool) const {
        running.ask({.operation = "tools.policy", .tool = tool, .policy = ToolPolicy::allow});
    }

    std::vector<AgentRosterRecord> agents = {in(here, "Ada"), in(here, "Bob"), in(there, "Cy"),
                                             in(std::nullopt, "Dot")};
    RunningHost running;
};

TEST_F(AgentToolsTests, AnAgentSeesThoseOfItsWorkspaceAndThePinnedToNone) {
    const auto list = call("Ada", "agent_list").value.at("agents");
    std::vector<std::string> names;
    for (const auto& agent : list) names.push_back(agent.at("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"Ada", "Bob", "Dot"}));
    EXPECT_EQ(list[0].at("isYou"), true);
    EXPECT_EQ(list[1].at("running"), false);
    EXPECT_EQ(list[1].at("launchable"), false);
    EXPECT_NE(list[1].at("notLaunchableBecause").get<std::string>().find("agent_set_provider"),
              std::string::npos);
    ASSERT_TRUE(call("Ada", "session_create").isOk());
    EXPECT_EQ(call("Bob", "agent_list").value.at("agents")[0].at("running"), true);
    EXPECT_NE(refusal("Ada", "agent_list", {{"offset", -1}}).find("offset must"), std::string::npos);
    EXPECT_EQ(call("Ada", "agent_list", {{"offset", 500}}).value.at("agents").size(), 0U);
    EXPECT_NE(running.ask({.operation = "agent.remove", .agent = "Ada"}, 409).dump().find("running session"),
              std::string::npos);
}

TEST_F(AgentToolsTests, ACreatedAgentIsItsCreatorsNeighbourAndNoMore) {
    const Json wanted = {{"name", "Eve"}, {"role", "Tester"}, {"tags", {"sql"}}, {"color", "#00ff00"}};
    // A single character by the look of it.
    std::string marks;
    for (int i = 0; i < 20'000; ++i) marks += "\u0301";
    // What is wrong spends nothing, and nobody chooses a mode or a workspace.
    const std::pair<Json, std::string> bad[] = {
        {Json::object(), "name must be"},
        {{{"name", "Eve"}, {"mode", "auto"}}, "There is no argument mode"},
        {{{"name", "Eve"}, {"workspaceId", there.text()}}, "There is no argument workspaceId"},
        {{{"name", "bob"}}, "Another agent is called so"},
        {{{"name", "a\nb"}}, "control characters"},
        {{{"name",
           "\xE2\x80\xAE"
           "bob"}},
         "control characters"},
        {{{"name", std::string(201, 'x')}}, "at most 200"},
        {{{"name", "e" + marks}}, "at most 200 characters"},
        {{{"name", "Eve"}, {"role", "r" + marks}}, "at most 32000 bytes"},
        {{{"name", "Bo\u200Bb"}}, "show nothing"},
        {{{"name", "B\u200D\u00F3b\uFE0F"}}, "Another agent is called so"},
        {{{"name", agents[1].id.text()}}, "must not be an id"},
        {{{"name", "Eve"}, {"tags", {1}}}, "every tag must be a text"},
        {{{"name", "Eve"}, {"providerId", "nobody"}}, "There is no provider"}};
    allow("agent_create");
    for (const auto& [arguments, words] : bad)
        EXPECT_NE(refusal("Ada", "agent_create", arguments).find(words), std::string::npos) << arguments;
    EXPECT_EQ(spent("Ada"), 0);
    EXPECT_EQ(roster().agents, agents);

    const auto made = call("Ada", "agent_create", wanted);
    ASSERT_TRUE(made.isOk()) << made;
    EXPECT_EQ(spent("Ada"), 1);
    const auto eve = roster().agents.back();
    EXPECT_EQ(made.value.at("id"), eve.id.text());
    EXPECT_EQ(made.value.at("createdByAgentId"), agents[0].id.text());
    EXPECT_EQ(eve.workspaceID, here);
    EXPECT_EQ(eve.autonomyMode, AgentAutonomyMode::approval);
    EXPECT_EQ(eve.homeSlug, "Eve");
    EXPECT_EQ(eve.persona.role, "Tester");
    // It gets in at once, and makes no further agent.
    EXPECT_EQ(call("Eve", "workspace_current").value.at("workspaceId"), here.text());
    EXPECT_EQ(refusal("Eve", "agent_create", {{"name", "Foe"}}),
              "Agent " + eve.id.text() + " was itself created by agent " + agents[0].id.text() +
                  ", and an agent created by an agent may not create further agents. Ask a person, or ask " +
                  agents[0].id.text() + ", to create it.");
    const auto client = running.agent("Eve");
    running.ask({.operation = "agent.remove", .agent = "Eve"});
    EXPECT_EQ(client.call("workspace_current").status, 401);
    EXPECT_FALSE(std::filesystem::exists(running.paths().agentHomes() / "Eve"));
}

TEST_F(AgentToolsTests, WhatAPersonChangesWhileACallWaitsHoldsForIt) {
    const auto approvedAfter = [&](const std::string& agent, const OperatorRequest& request) {
        auto waiting = std::async(std::launch::async, [&] {
            return call(agent, "agent_create", {{"name", "Late"}});
        });
        const auto approval = running.approvals(1).at(0);
        running.ask(request);
        running.decide(approval, true);
        return waiting.get().refusal;
    };
    AgentChange plans;
    plans.mode = AgentAutonomyMode::plan;
    EXPECT_NE(approvedAfter("Bob", {.operation = "agent.set", .agent = "Bob", .change = plans})
                  .find("in Plan mode"),
              std::string::npos);
    EXPECT_EQ(approvedAfter("Dot", {.operation = "tools.enable", .tool = "agent_create", .agent = "Dot"}),
              *MCPScopeRefusal::capabilityDisabled("agent_create").errorMessage());
    EXPECT_NE(approvedAfter("Ada", {.operation = "agent.remove", .agent = "Ada"}).find("removed you"),
              std::string::npos);
    EXPECT_EQ(roster().agents.size(), 3U);
    EXPECT_EQ(running.audit().back().decision, "removed");
}

TEST_F(AgentToolsTests, TwoAtOnceDoNotGetOneName) {
    allow("agent_create");
    for (const auto* name : {"Eve", "Eva"}) {
        const auto make = [&](const char* by) {
            return std::async(std::launch::async, [=, this] {
                return call(by, "agent_create", {{"name", name}}).isOk();
            });
        };
        auto first = make("Ada");
        auto second = make("Bob");
        EXPECT_EQ(int{first.get()} + int{second.get()}, 1);
    }
}

TEST_F(AgentToolsTests, ARefusalTellsNoPathOfTheMachine) {
    allow("agent_create");
    for (const auto& file : {running.paths().roster(), running.paths().governor()}) {
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "in the way");
        const auto words = refusal("Ada", "agent_create", {{"name", "Eve"}});
        EXPECT_NE(words.find(file.filename().native()), std::string::npos) << words;
        EXPECT_EQ(words.find(running.paths().home.native()), std::string::npos) << words;
    }
    EXPECT_FALSE(std::filesystem::exists(running.paths().agentHomes() / "Eve"));
}

TEST_F(AgentToolsTests, AnAgentTellsWhoItIsAndNotWhatItMay) {
    const auto changed = call("Ada", "agent_update_self",
                              {{"name", "Ada L."}, {"focus", "engines"}, {"workingDirectory", "/tmp"}});
    ASSERT_TRUE(changed.isOk()) << changed;
    const auto ada = roster().agents[0];
    EXPECT_EQ(ada.name, "Ada L.");
    EXPECT_EQ(ada.homeSlug, "Ada");
    EXPECT_EQ(ada.persona.focus, "engines");
    EXPECT_EQ(ada.defaultWorkingDirectory, "/tmp");
    ASSERT_TRUE(call("Ada", "agent_update_self", {{"focus", ""}, {"workingDirectory", ""}}).isOk());
    EXPECT_EQ(roster().agents[0].persona, AgentPersonaRecord::generic());
    EXPECT_EQ(roster().agents[0].defaultWorkingDirectory, std::nullopt);
    for (const auto* key : {"mode", "workspaceId", "providerId"})
        EXPECT_NE(refusal("Ada", "agent_update_self", {{key, "auto"}}).find("There is no argument"),
                  std::string::npos);
    EXPECT_NE(refusal("Ada", "agent_update_self", {{"name", "CY"}}).find("Another agent"), std::string::npos);
    EXPECT_NE(refusal("Ada", "agent_update_self", {{"name", 7}}).find("of type string"), std::string::npos);
    EXPECT_NE(refusal("Ada", "agent_update_self", Json::object()).find("nothing to change"),
              std::string::npos);
}

TEST_F(AgentToolsTests, AProviderIsChosenForNeighboursFromWhatIsThere) {
    // A machine on which one provider is installed.
    const auto& registry = AIProvider::registry();
    const auto isProgram = [](const AIProvider& provider) { return provider.launchCommand.has_value(); };
    const auto installed = std::find_if(registry.begin(), registry.end(), isProgram);
    const auto other = std::find_if(std::next(installed), registry.end(), isProgram);
    const TemporaryDirectory bin;
    const auto program = bin / std::filesystem::path(installed->binaryNames.front());
    ASSERT_TRUE(writeFileAtomically(program, "#!/bin/sh\n", 0755));
    const auto path = environmentValue("PATH").value_or("");
    ::setenv("PATH", bin.path().c_str(), 1);
    const std::string launchable(installed->id);
    const std::string missing(other->id);
    const auto listed = call("Ada", "provider_list");
    for (const auto& provider : listed.value.at("providers"))
        EXPECT_EQ(provider.at("launchable"), provider.at("id") == launchable) << provider;
    const auto set = [&](const AgentRosterRecord& agent, const std::string& provider) -> Json {
        return {{"agentId", agent.id.text()}, {"providerId", provider}};
    };
    EXPECT_NE(refusal("Ada", "agent_set_provider", set(agents[1], missing)).find("is not installed"),
              std::string::npos);
    EXPECT_NE(refusal("Ada", "agent_set_provider", set(agents[1], "nobody")).find("Call provider_list"),
              std::string::npos);
    EXPECT_EQ(refusal("Ada", "agent_set_provider", set(agents[2], "nobody")),
              *MCPScopeRefusal::outOfScope("agent", agents[2].id, here).errorMessage());
    EXPECT_NE(refusal("Ada", "agent_set_provider", set(agents[3], "nobody")).find("pinned to no workspace"),
              std::string::npos);
    EXPECT_NE(
        refusal("Ada", "agent_set_provider", {{"agentId", "x"}, {"providerId", "y"}}).find("agent's UUID"),
        std::string::npos);
    EXPECT_NE(
        refusal("Ada", "agent_set_provider", set(in(here, "Nobody"), "x")).find("no agent with that id"),
        std::string::npos);
    EXPECT_EQ(roster().agents, agents);
    EXPECT_TRUE(call("Dot", "agent_set_provider", set(agents[3], launchable)).isOk());
    EXPECT_EQ(roster().agents[3].defaultProviderID, launchable);
    EXPECT_EQ(call("Ada", "agent_list").value.at("agents")[2].at("launchable"), true);
    running.ask({.operation = "providers.enable", .id = launchable, .flag = false});
    EXPECT_NE(refusal("Ada", "agent_set_provider", set(agents[1], launchable)).find("tarvo providers enable"),
              std::string::npos);
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(AgentToolsTests, AWorkspaceIsMadeAndRenamedAndNobodyMovedToIt) {
    EXPECT_EQ(call("Ada", "workspace_current").value.at("resolution"), "pinned_to_agent");
    EXPECT_EQ(call("Dot", "workspace_current").value.at("resolution"), "active_workspace_fallback");
    EXPECT_EQ(call("Cy", "workspace_current").value.at("name"), "There");
    allow("workspace_create");
    const auto made = call("Ada", "workspace_create", {{"name", " New "}});
    ASSERT_TRUE(made.isOk()) << made;
    EXPECT_EQ(made.value.at("name"), "New");
    EXPECT_EQ(call("Ada", "workspace_current").value.at("name"), "Here");
    for (const auto* name : {"new", "", "a\tb"})
        EXPECT_FALSE(call("Ada", "workspace_create", {{"name", name}}).isOk()) << name;
    EXPECT_NE(refusal("Ada", "workspace_update", {{"name", "THERE"}}).find("called There already"),
              std::string::npos);
    EXPECT_TRUE(call("Ada", "workspace_update", {{"name", "HERE"}}).isOk());
    EXPECT_NE(refusal("Ada", "workspace_update", {{"name", "x"}, {"workspaceId", there.text()}})
                  .find("no argument"),
              std::string::npos);
    EXPECT_EQ(call("Cy", "workspace_current").value.at("name"), "There");
}

TEST(WorkspaceToolsTests, WithoutAWorkspaceAnAgentLearnsWhy) {
    TemporaryDirectory home;
    const HostPaths paths{home.path()};
    ASSERT_TRUE(createDirectories(paths.state()));
    const SystemClock clock;
    HostNotices notices;
    auto directory = AgentDirectory::open(paths, clock, notices).value();
    MCPCallerIdentity caller{
        directory->agents()[0].id, "Agent", std::nullopt, MCPScopeResolution::unresolved, {}};
    const auto told = WorkspaceTools::call("workspace_current", {}, caller, *directory, clock);
    ASSERT_NE(told.payload(), nullptr);
    EXPECT_EQ(*told.payload()->find("resolution")->stringValue(), "unresolved");
    EXPECT_NE(told.payload()->find("detail")->stringValue()->find("--workspace"), std::string::npos);
    EXPECT_EQ(WorkspaceTools::call("workspace_create", {}, caller, *directory, clock),
              MCPScopeRefusal::unresolvedWorkspace());
    caller.capabilities = caller.capabilities.settingSkill("workspace_current", false);
    EXPECT_EQ(WorkspaceTools::call("workspace_current", {}, caller, *directory, clock),
              MCPScopeRefusal::capabilityDisabled("workspace_current"));
}

}  // namespace
}  // namespace tarvo
