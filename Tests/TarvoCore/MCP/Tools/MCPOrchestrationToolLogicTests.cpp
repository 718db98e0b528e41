#include "MCP/Tools/MCPOrchestrationToolLogic.hpp"

#include <gtest/gtest.h>

#include "Agents/AgentCreationGovernor.hpp"
#include "SampleIDs.hpp"

namespace tarvo {
namespace {

using namespace MCPOrchestrationToolLogic;

const std::string paneID = "99999999-8888-7777-6666-555555555555";
const std::string otherID = "99999999-8888-7777-6666-444444444444";

/// A host that answers what it was told to, and keeps what it was asked.
class FakeOrchestra final : public CreationAdmitting,
                            public MCPAgentLaunching,
                            public MCPPaneArranging,
                            public MCPSessionRetitling,
                            public MCPSurfaceFocusing {
  public:
    AgentCreationGovernor governor;
    MCPAgentLaunchOutcome launching;
    MCPArrangeOutcome arranging;
    MCPSessionRetitleOutcome retitling;
    MCPFocusOutcome focusing;
    std::optional<MCPAgentLaunchRequest> launch;
    std::optional<MCPArrangeRequest> arrangement;
    std::optional<MCPSessionRetitleRequest> title;
    std::optional<MCPFocusRequest> pane;
    std::optional<MCPFocusRequest> window;

    Result<CreationDecision, std::string> admit(const CreationRequest& request) override {
        return governor.admit(request);
    }
    MCPAgentLaunchOutcome launchAgent(const MCPAgentLaunchRequest& request) override {
        launch = request;
        return launching;
    }
    MCPArrangeOutcome arrangePanes(const MCPArrangeRequest& request) override {
        arrangement = request;
        return arranging;
    }
    MCPSessionRetitleOutcome retitleSession(const MCPSessionRetitleRequest& request) override {
        title = request;
        return retitling;
    }
    MCPFocusOutcome focusPane(const MCPFocusRequest& request) override {
        pane = request;
        return focusing;
    }
    MCPFocusOutcome focusBrowserWindow(const MCPFocusRequest& request) override {
        window = request;
        return focusing;
    }
};

class MCPOrchestrationToolLogicTests : public testing::Test {
  protected:
    FakeOrchestra host;
    MCPCallerIdentity caller{*UUID::parse("11111111-2222-3333-4444-555555555555"),
                             "Ada",
                             workspace,
                             MCPScopeResolution::pinnedToAgent,
                             {}};
    bool hasHost = true;

    MCPToolOutcome call(std::string_view tool, const JSONObject& arguments) {
        return MCPOrchestrationToolLogic::call({tool, arguments, &caller, host, Milliseconds{1000},
                                                hasHost ? &host : nullptr, hasHost ? &host : nullptr,
                                                hasHost ? &host : nullptr, hasHost ? &host : nullptr});
    }
    std::string refusal(std::string_view tool, const JSONObject& arguments) {
        const auto outcome = call(tool, arguments);
        return outcome.errorMessage() != nullptr ? *outcome.errorMessage() : "was not refused";
    }
    [[nodiscard]] std::int64_t spent() const {
        return host.governor.creationCount(caller.agentID.text(), CreatableResource::session);
    }
    [[nodiscard]] MCPLaunchedAgentSession session(MCPLaunchedAgentSession::LaunchState state) const {
        return {*UUID::parse(paneID),
                "Bob",
                workspace,
                *UUID::parse(otherID),
                "Bob",
                {caller.agentID, "Ada", "agent_launch", Milliseconds{1000}},
                state,
                std::nullopt,
                std::nullopt};
    }
};

TEST_F(MCPOrchestrationToolLogicTests, ScopeComesBeforeArgumentsAndArgumentsBeforeBudget) {
    EXPECT_EQ(refusal("agent_launch", {{"agentId", "no"}}), "agentId must be a UUID.");
    EXPECT_EQ(refusal("agent_launch", {{"agentId", otherID}, {"workingDirectory", "a/b"}}),
              "workingDirectory must be an absolute path.");
    EXPECT_EQ(refusal("agent_launch", {{"agentId", otherID}, {"workingDirectory", 7}}),
              "workingDirectory must be of type string. Nothing was done.");
    caller.workspaceID.reset();
    EXPECT_TRUE(refusal("agent_launch", {{"agentId", "no"}}).starts_with("This agent has no resolvable"));
    EXPECT_TRUE(refusal("session_arrange", {}).starts_with("This agent has no resolvable"));
    caller.capabilities = caller.capabilities.settingSkill("session_focus", false);
    EXPECT_EQ(refusal("session_focus", {}), "The session_focus capability is disabled for this agent.");
    EXPECT_EQ(spent(), 0);
    EXPECT_FALSE(host.launch);
}

TEST_F(MCPOrchestrationToolLogicTests, LaunchSpendsTheBudgetOfSessionsWhateverTheHostAnswers) {
    host.launching.outcome = MCPAgentLaunchOutcome::AgentNotFound{};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(refusal("agent_launch", {{"agentId", otherID}}).starts_with("No agent with that id"));
    EXPECT_EQ(spent(), 5);
    EXPECT_TRUE(refusal("agent_launch", {{"agentId", otherID}}).starts_with("Creation rate limit reached"));
    EXPECT_EQ(resource("agent_launch"), CreatableResource::session);
    EXPECT_EQ(inverseTool("agent_launch"), "session_close");
    EXPECT_FALSE(resource("session_arrange") || inverseTool("session_update"));
}

TEST_F(MCPOrchestrationToolLogicTests, LaunchTellsWhatToDoNext) {
    using State = MCPLaunchedAgentSession::LaunchState;
    host.launching.outcome = MCPAgentLaunchOutcome::Launched{session(State::cliStarted)};
    const auto started = call("agent_launch", {{"agentId", otherID}, {"workingDirectory", " ~/x "}});
    ASSERT_TRUE(started.payload());
    EXPECT_EQ(*started.payload()->find("launch"), JSONValue("cli_started"));
    EXPECT_EQ(*started.payload()->find("createdBy")->operator[]("agentName"), JSONValue("Ada"));
    EXPECT_EQ(host.launch->workingDirectory, "~/x");
    EXPECT_EQ(host.launch->provenance.tool, "agent_launch");
    EXPECT_TRUE(nextStep(session(State::cliStarted))
                    .starts_with("The terminal is open, Bob is bound to it, and its CLI"));

    auto bare = session(State::shellOnly);
    EXPECT_NE(
        nextStep(bare).find("no CLI was started: that agent has no enabled command-line provider set as "
                            "its default. Do NOT try"),
        std::string::npos);
    bare.detail = "it is asleep.";
    EXPECT_NE(nextStep(bare).find("no CLI was started: it is asleep. Do NOT try"), std::string::npos);
}

TEST_F(MCPOrchestrationToolLogicTests, LaunchRefusalsSayWhetherSomethingWasCreated) {
    host.launching.outcome = MCPAgentLaunchOutcome::DirectoryCollision{"/w"};
    EXPECT_TRUE(refusal("agent_launch", {{"agentId", otherID}})
                    .starts_with("Another agent is already bound to /w, "));
    host.launching.outcome = MCPAgentLaunchOutcome::Failed{"The disk is full."};
    EXPECT_EQ(refusal("agent_launch", {{"agentId", otherID}}),
              "agent_launch could not start the agent: The disk is full. Nothing usable was created; your "
              "creation budget was still spent, so do not retry in a loop.");
    host.launching.outcome = MCPAgentLaunchOutcome::AgentNotInWorkspace{};
    EXPECT_TRUE(refusal("agent_launch", {{"agentId", otherID}}).ends_with("Nothing was created."));
}

TEST_F(MCPOrchestrationToolLogicTests, ArrangingReadsEachOperation) {
    const std::pair<JSONObject, std::string> refused[] = {
        {{}, "operation is required and must be one of grid, swap, solo, restore."},
        {{{"operation", 3}}, "operation is required and must be one of grid, swap, solo, restore."},
        {{{"operation", "spin"}}, "operation must be one of grid, swap, solo, restore; got \"spin\"."},
        {{{"operation", "solo"}}, "solo requires sessionId, a UUID."},
        {{{"operation", "swap"}, {"sessionId", paneID}},
         "swap requires sessionId and withSessionId, both UUIDs."},
        {{{"operation", "swap"}, {"sessionId", paneID}, {"withSessionId", paneID}},
         "swap needs two different panes; sessionId and withSessionId are the same."},
        {{{"operation", "grid"}}, "grid requires columns, an integer from 1 to 4."},
        {{{"operation", "grid"}, {"columns", 2.5}}, "grid requires columns, an integer from 1 to 4."},
        {{{"operation", "grid"}, {"columns", "2"}}, "grid requires columns, an integer from 1 to 4."},
        {{{"operation", "grid"}, {"columns", 5}},
         "columns must be from 1 to 4; 5 is outside what the grid presets can express."},
        {{{"operation", "grid"}, {"columns", 0}},
         "columns must be from 1 to 4; 0 is outside what the grid presets can express."}};
    for (const auto& [arguments, words] : refused) EXPECT_EQ(refusal("session_arrange", arguments), words);
    EXPECT_FALSE(host.arrangement);

    host.arranging.outcome = MCPArrangeOutcome::Arranged{"Two columns."};
    const auto arranged = call("session_arrange", {{"operation", " grid "}, {"columns", 2.0}});
    ASSERT_TRUE(arranged.payload());
    EXPECT_EQ(*arranged.payload()->find("detail"), JSONValue("Two columns."));
    EXPECT_EQ(host.arrangement->operation, MCPArrangeOperation{MCPArrangeOperation::Grid{2}});
    call("session_arrange", {{"operation", "swap"}, {"sessionId", paneID}, {"withSessionId", otherID}});
    EXPECT_EQ(host.arrangement->operation,
              (MCPArrangeOperation{MCPArrangeOperation::Swap{*UUID::parse(paneID), *UUID::parse(otherID)}}));
    host.arranging.outcome = MCPArrangeOutcome::OutOfScope{*UUID::parse(paneID)};
    EXPECT_NE(refusal("session_arrange", {{"operation", "restore"}}).find("may not arrange pane " + paneID),
              std::string::npos);
}

TEST_F(MCPOrchestrationToolLogicTests, TitlesAreOneLineOfAtMost200Characters) {
    EXPECT_EQ(refusal("session_update", {{"title", "x"}}), "sessionId must be a UUID.");
    EXPECT_EQ(refusal("session_update", {{"sessionId", paneID}, {"title", " \n "}}),
              "title is required and must not be blank.");
    EXPECT_EQ(refusal("session_update", {{"sessionId", paneID}, {"title", std::string(201, 'x')}}),
              "title must be at most 200 characters.");
    EXPECT_TRUE(refusal("session_update", {{"sessionId", paneID}, {"title", "a\x1b[2Jb"}})
                    .starts_with("title must not contain control characters"));
    EXPECT_FALSE(host.title);

    host.retitling.outcome = MCPSessionRetitleOutcome::Retitled{"Old", "New"};
    const auto done = call("session_update", {{"sessionId", paneID}, {"title", " New "}});
    ASSERT_TRUE(done.payload());
    EXPECT_EQ(host.title->title, "New");
    EXPECT_EQ(*done.payload()->find("previousTitle"), JSONValue("Old"));
    host.retitling.outcome = MCPSessionRetitleOutcome::NotFound{};
    EXPECT_TRUE(refusal("session_update", {{"sessionId", paneID}, {"title", "x"}})
                    .starts_with("No session with id " + paneID + " is open in this app."));
}

TEST_F(MCPOrchestrationToolLogicTests, FocusFollowsTheKeyWindow) {
    EXPECT_EQ(refusal("browser_focus", {{"sessionId", paneID}}), "windowId must be a UUID.");
    host.focusing.outcome = MCPFocusOutcome::Focused{"Docs"};
    const auto done = call("browser_focus", {{"windowId", paneID}});
    ASSERT_TRUE(done.payload());
    EXPECT_TRUE(host.window && !host.pane);
    EXPECT_EQ(*done.payload()->find("detail"),
              JSONValue("Docs is now selected in the window the user is looking at."));
    const JSONObject session{{"sessionId", paneID}};
    host.focusing.outcome = MCPFocusOutcome::KeyWindowShowsAnotherWorkspace{std::nullopt};
    EXPECT_TRUE(refusal("session_focus", session)
                    .starts_with("The window the user is looking at is showing no workspace, not your "
                                 "workspace " +
                                 workspace.text()));
    host.focusing.outcome = MCPFocusOutcome::NotFound{};
    EXPECT_EQ(refusal("session_focus", session), "No session with that id is open in this app.");
    EXPECT_EQ(refusal("browser_focus", {{"windowId", paneID}}),
              "No browser window with that id is open in this app.");
}

TEST_F(MCPOrchestrationToolLogicTests, AHostWithoutTheseInterfacesSaysSo) {
    hasHost = false;
    for (const auto& [tool, arguments] : std::initializer_list<std::pair<std::string, JSONObject>>{
             {"agent_launch", {{"agentId", otherID}}},
             {"session_arrange", {{"operation", "restore"}}},
             {"session_update", {{"sessionId", paneID}, {"title", "x"}}},
             {"session_focus", {{"sessionId", paneID}}},
             {"browser_focus", {{"windowId", paneID}}}}) {
        EXPECT_EQ(refusal(tool, arguments), tool + " is unavailable in this TARVO instance.");
    }
    EXPECT_EQ(refusal("session_spin", {}), "Unknown tool: session_spin");
}

}  // namespace
}  // namespace tarvo
