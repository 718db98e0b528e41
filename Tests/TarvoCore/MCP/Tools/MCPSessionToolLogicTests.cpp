#include "MCP/Tools/MCPSessionToolLogic.hpp"

#include <gtest/gtest.h>

#include "SampleIDs.hpp"

namespace tarvo {
namespace {

const std::string elsewhere = "0F8FAD5B-D9CB-469F-A165-000000000000";
const std::string shellID = "99999999-8888-7777-6666-555555555555";
const std::string foreignID = "99999999-8888-7777-6666-444444444444";
const std::string bobID = "11111111-2222-3333-4444-555555555555";

class FakeSessions final : public MCPSessionReading {
  public:
    std::vector<MCPSessionSnapshot> all;

    std::vector<MCPSessionSnapshot> sessions(const UUID& workspaceID) override {
        std::vector<MCPSessionSnapshot> found;
        for (const auto& each : all)
            if (each.workspaceID == workspaceID) found.push_back(each);
        return found;
    }
    std::optional<MCPSessionSnapshot> session(const UUID& id) override {
        for (const auto& each : all)
            if (each.id == id) return each;
        return std::nullopt;
    }
};

class MCPSessionToolLogicTests : public testing::Test {
  protected:
    MCPSessionToolLogicTests() {
        MCPSessionSnapshot shell{*UUID::parse(shellID),
                                 "Build Café",
                                 "terminal",
                                 "agent",
                                 workspace,
                                 "/w/tree",
                                 UUID::parse(bobID),
                                 "Bob",
                                 true,
                                 "running",
                                 42,
                                 MCPWorktreeBinding{"/w/tree", "/w/repo", std::nullopt}};
        auto note = shell;
        note.id = UUID::random();
        note.title = "Notes";
        note.sessionType = "bit";
        note.agentID.reset();
        note.isShellRunning = false;
        note.processID.reset();
        note.worktree.reset();
        auto foreign = shell;
        foreign.id = *UUID::parse(foreignID);
        foreign.workspaceID = UUID::parse(elsewhere);
        sessions.all = {shell, note, foreign};
    }

    FakeSessions sessions;
    MCPCallerIdentity caller{UUID::random(), "Ada", workspace, MCPScopeResolution::originSession, {}};

    MCPToolOutcome call(std::string_view tool, const JSONObject& arguments) {
        return MCPSessionToolLogic::call(tool, arguments, &caller, &sessions);
    }
    std::string titles(const JSONObject& filter) {
        const auto outcome = call("session_list", filter);
        if (outcome.errorMessage() != nullptr) return *outcome.errorMessage();
        std::string joined;
        for (const auto& each : *outcome.payload()->find("sessions")->arrayValue())
            joined += *each["title"]->stringValue() + ";";
        return joined;
    }
};

TEST_F(MCPSessionToolLogicTests, ListsTheWorkspaceThroughItsFilters) {
    EXPECT_EQ(titles({}), "Build Café;Notes;");
    EXPECT_EQ(titles({{"workspaceId", workspace.text()}, {"agentId", bobID}}), "Build Café;");
    EXPECT_EQ(titles({{"sessionType", "bit"}}), "Notes;");
    EXPECT_EQ(titles({{"runningOnly", true}}), "Build Café;");
    EXPECT_EQ(titles({{"title", "BUILD cafe"}}), "Build Café;");
    EXPECT_EQ(titles({{"sessionType", "music"}}), "");
    const auto empty = call("session_list", {{"sessionType", "music"}});
    EXPECT_EQ(*empty.payload()->find("count"), JSONValue(0));
    EXPECT_EQ(*empty.payload()->find("resolved"), JSONValue("origin_session"));
}

TEST_F(MCPSessionToolLogicTests, RefusesFiltersThatItCannotRead) {
    EXPECT_EQ(titles({{"agentId", "Bob"}}), "agentId must be an agent UUID.");
    EXPECT_EQ(titles({{"workspaceId", 3}}), "workspaceId must be a workspace UUID.");
    EXPECT_EQ(titles({{"workspaceId", elsewhere}}), "This agent is scoped to workspace " + workspace.text() +
                                                        " and may not read sessions in workspace " +
                                                        elsewhere + ", which belongs to another workspace.");
    for (const JSONValue& type : {JSONValue("shell"), JSONValue(1)}) {
        EXPECT_EQ(titles({{"sessionType", type}}),
                  "sessionType must be one of terminal, bit, music, canvasPreview, browser");
    }
    EXPECT_EQ(titles({{"runningOnly", "true"}}), "runningOnly must be of type boolean. Nothing was done.");
    EXPECT_TRUE(titles({{"type", "bit"}}).starts_with("There is no argument type; those of this tool are "));
    caller.workspaceID.reset();
    EXPECT_TRUE(titles({}).starts_with("This agent has no resolvable workspace"));
}

TEST_F(MCPSessionToolLogicTests, TellsOneSessionOfTheOwnWorkspaceOnly) {
    const auto found = call("session_get", {{"sessionId", shellID}});
    ASSERT_TRUE(found.payload());
    const auto& session = *found.payload()->find("session");
    EXPECT_EQ(*session["processId"], JSONValue(42));
    EXPECT_EQ(*(*session["worktree"])["repositoryPath"], JSONValue("/w/repo"));
    EXPECT_TRUE((*session["worktree"])["branch"]->isNull());
    const auto unreadable = "No session with id " + foreignID + " is readable by this agent.";
    EXPECT_EQ(*call("session_get", {{"sessionId", foreignID}}).errorMessage(), unreadable);
    sessions.all.pop_back();
    EXPECT_EQ(*call("session_get", {{"sessionId", foreignID}}).errorMessage(), unreadable);
    EXPECT_EQ(*call("session_get", {{"sessionId", "x"}}).errorMessage(), "sessionId must be a session UUID.");
    EXPECT_EQ(
        *MCPSessionToolLogic::call("session_get", {{"sessionId", shellID}}, &caller, nullptr).errorMessage(),
        "session_get is unavailable in this TARVO instance.");
}

}  // namespace
}  // namespace tarvo
