#include "MCP/Tools/MCPCreationToolLogic.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "Agents/AgentCreationGovernor.hpp"
#include "SampleIDs.hpp"

namespace tarvo {
namespace {

using Resource = CreatableResource;
using Runtime = MCPOpenedBrowserWindow::RuntimeState;

const UUID agentID = *UUID::parse("11111111-2222-3333-4444-555555555555");
const UUID surfaceID = *UUID::parse("99999999-8888-7777-6666-555555555555");

/// Every surface of one workspace, kept in memory.
class FakeHost final : public CreationAdmitting,
                       public MCPSessionCreating,
                       public MCPBrowserWindowCreating,
                       public MCPCanvasCreating,
                       public MCPBitCreating {
  public:
    AgentCreationGovernor governor;
    std::optional<std::string> governorFault;
    bool isOpen = true;
    std::vector<MCPBrowserWindowCandidate> windows;
    std::optional<MCPOpenedBrowserWindow> idleWindow;
    Runtime runtime = Runtime::running;
    std::vector<MCPTitledCandidate> listedCanvases;
    std::vector<std::string> vanishedCanvases;
    MCPSurfaceCloseOutcome closing = MCPSurfaceCloseOutcome::closed;
    std::optional<std::string> deletionFault;
    std::optional<std::string> canvasFault;

    std::optional<MCPCreateSessionRequest> session;
    std::optional<MCPOpenBrowserWindowRequest> window;
    std::optional<MCPCreateCanvasRequest> newCanvas;
    std::optional<MCPCreateBitRequest> bit;
    std::string closed;

    Result<CreationDecision, std::string> admit(const CreationRequest& request) override {
        if (governorFault) return failure(*governorFault);
        return governor.admit(request);
    }
    std::optional<MCPCreatedSurface> createSession(const MCPCreateSessionRequest& request) override {
        return made(session = request);
    }
    MCPSurfaceCloseOutcome closeSession(const UUID& id, const UUID&) override { return close(id.text()); }
    std::vector<MCPBrowserWindowCandidate> browserWindows(const UUID&) override { return windows; }
    std::optional<MCPOpenedBrowserWindow> browserWindow(const UUID&) override { return idleWindow; }
    std::optional<MCPOpenedBrowserWindow> openBrowserWindow(
        const MCPOpenBrowserWindowRequest& request) override {
        window = request;
        if (!isOpen) return std::nullopt;
        return MCPOpenedBrowserWindow{surfaceID, "New", workspace, request.provenance, runtime, "raw"};
    }
    MCPSurfaceCloseOutcome closeBrowserWindow(const UUID& id, const UUID&) override {
        return close(id.text());
    }
    std::vector<MCPTitledCandidate> canvases(const UUID&) override { return listedCanvases; }
    Answer<std::optional<MCPCreatedSurface>> canvas(const std::string& id, const UUID& workspaceID) override {
        if (canvasFault) return failure(*canvasFault);
        for (const auto& each : listedCanvases) {
            if (each.id == id && std::count(vanishedCanvases.begin(), vanishedCanvases.end(), id) == 0) {
                return MCPCreatedSurface{id, each.title, workspaceID, std::nullopt, false};
            }
        }
        return std::nullopt;
    }
    Answer<std::optional<MCPCreatedSurface>> createCanvas(const MCPCreateCanvasRequest& request) override {
        if (canvasFault) return failure(*canvasFault);
        return made(newCanvas = request);
    }
    Answer<MCPSurfaceCloseOutcome> deleteCanvas(const std::string& id, const UUID&) override {
        if (deletionFault) return failure(*deletionFault);
        return close(id);
    }
    std::optional<MCPCreatedSurface> createBit(const MCPCreateBitRequest& request) override {
        return made(bit = request);
    }

    [[nodiscard]] std::int64_t spent(Resource resource) const {
        return governor.creationCount(agentID.text(), resource);
    }

  private:
    template <class Request>
    std::optional<MCPCreatedSurface> made(const std::optional<Request>& request) {
        if (!isOpen) return std::nullopt;
        return MCPCreatedSurface{"id", request->title.value_or("Untitled"), request->workspaceID,
                                 request->provenance, false};
    }
    MCPSurfaceCloseOutcome close(std::string id) {
        closed = std::move(id);
        return closing;
    }
};

class MCPCreationToolLogicTests : public testing::Test {
  protected:
    MCPCreationToolLogicTests() {
        caller.agentID = agentID;
        caller.name = "Ada";
        caller.workspaceID = workspace;
    }

    MCPToolOutcome call(std::string_view name, const JSONObject& arguments = {}) {
        return MCPCreationToolLogic::call(
            {name, arguments, isKnown ? &caller : nullptr, host, {1'000}, &host, &host, &host, &host});
    }
    std::string refusal(std::string_view name, const JSONObject& arguments = {}) {
        const auto outcome = call(name, arguments);
        return outcome.errorMessage() != nullptr ? *outcome.errorMessage() : "(none)";
    }
    JSONValue reply(std::string_view name, const JSONObject& arguments = {}) {
        const auto outcome = call(name, arguments);
        return outcome.payload() != nullptr ? JSONValue(*outcome.payload()) : JSONValue();
    }

    MCPCallerIdentity caller;
    bool isKnown = true;
    FakeHost host;
};

TEST_F(MCPCreationToolLogicTests, ASessionIsStampedAndNamesItsInverse) {
    EXPECT_EQ(
        reply("session_create", {{"title", " Build "}, {"workingDirectory", "~/x"}}).serialized(),
        R"({"createdBy":{"agentId":"11111111-2222-3333-4444-555555555555","agentName":"Ada","createdAtMs":1000,)"
        R"("tool":"session_create"},"detail":"Created in the workspace you are scoped to and attributed to you )"
        R"(in the TARVO UI. Remove it with session_close.","id":"id","reused":false,"title":"Build",)"
        R"("workspaceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    EXPECT_EQ(host.session->workingDirectory, "~/x");
    EXPECT_EQ(host.session->provenance.badgeLabel(), "AGENT · Ada");
    EXPECT_EQ(host.session->provenance.attributionSentence(), "Created by the agent Ada via session_create.");
    EXPECT_EQ(host.spent(Resource::session), 1);
}

TEST_F(MCPCreationToolLogicTests, ScopeIsToldBeforeArgumentsAndArgumentsBeforeBudget) {
    const JSONObject tooLong{{"title", std::string(201, 'x')}};
    isKnown = false;
    EXPECT_EQ(refusal("session_create", tooLong), "Unknown agent.");
    isKnown = true;
    caller.capabilities.disabledSkillIDs = {"session_create"};
    EXPECT_EQ(refusal("session_create", tooLong),
              "The session_create capability is disabled for this agent.");
    caller.capabilities = {};
    host.governor.limits.limits[Resource::session] = {1, 60'000, 1};
    EXPECT_EQ(refusal("session_create", tooLong), "title must be at most 200 characters.");
    EXPECT_EQ(host.spent(Resource::session), 0);
    EXPECT_NE(reply("session_create", {{"title", std::string(200, 'x')}}), JSONValue());
    // Bit pages draw on the sessions' budget.
    EXPECT_EQ(refusal("bit_page_create", tooLong), "title must be at most 200 characters.");
    EXPECT_EQ(
        refusal("bit_page_create"),
        "Creation cap reached: agent 11111111-2222-3333-4444-555555555555 has created its maximum of 1 "
        "terminal session and may not create more. This cap does not reset — a person must remove some, "
        "or raise the limit in TARVO.");
    EXPECT_FALSE(host.bit);
}

TEST_F(MCPCreationToolLogicTests, ABudgetThatCannotBeKeptCreatesNothing) {
    host.governorFault = "the disk is full.";
    EXPECT_EQ(refusal("canvas_create"), "canvas_create was not run: the disk is full.");
    EXPECT_FALSE(host.newCanvas);
}

TEST_F(MCPCreationToolLogicTests, TheBudgetStaysSpentWhenTheHostFails) {
    host.isOpen = false;
    EXPECT_EQ(refusal("bit_page_create", {{"text", "# Hi"}}),
              "bit_page_create could not create the surface. The workspace may no longer be open in TARVO. "
              "Nothing was created; your creation budget was still spent, so do not retry in a loop.");
    EXPECT_EQ(refusal("browser_open_window").substr(0, 48),
              "browser_open_window could not create the window.");
    EXPECT_EQ(host.spent(Resource::session), 1);
    EXPECT_EQ(host.spent(Resource::browserWindow), 1);
}

TEST_F(MCPCreationToolLogicTests, WorkingDirectoriesAreAbsoluteAndPlain) {
    const auto refusalOf = [](std::string_view path) {
        return MCPCreationToolLogic::workingDirectoryRefusal(path).value_or("");
    };
    for (const std::string& path :
         {std::string("~"), std::string("~/x"), std::string("/a..b/..c/c.."), "/" + std::string(1023, 'x')}) {
        EXPECT_EQ(refusalOf(path), "") << path;
    }
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"~bob/x", "must be an absolute path (~user paths are not accepted)."},
        {"a/b", "must be an absolute path."},
        {"", "must be an absolute path."},
        {"/a/../b", "must not contain '..' path components."},
        {"/a/..", "must not contain '..' path components."},
        {"~/..", "must not contain '..' path components."},
        {"../\n", "must not contain control characters."},
        {std::string_view("/a\0b", 4), "must not contain control characters."},
        {"/a\u2028b", "must not contain control characters."},
    };
    for (const auto& [path, words] : refused) {
        EXPECT_EQ(refusalOf(path), "workingDirectory " + std::string(words)) << path;
    }
    EXPECT_EQ(refusalOf(std::string(1025, 'x')), "workingDirectory must be at most 1024 characters.");
    EXPECT_EQ(refusal("session_create", {{"workingDirectory", "~bob"}}),
              "workingDirectory must be an absolute path (~user paths are not accepted).");
}

TEST_F(MCPCreationToolLogicTests, OnlyWebAddressesWithAHostOpen) {
    for (const char* url :
         {"http://a", "HTTPS://Example.com:8443/x?y#z", "http://[::1]:3000/", "http://u:p@a"}) {
        EXPECT_TRUE(MCPCreationToolLogic::isNavigableURL(url)) << url;
    }
    for (const char* url :
         {"", "ftp://a", "https://", "https:///x", "https://u@", "https://:80", "https:a", "a.com",
          "javascript:alert(1)", "file:///x", "http://a/b c", "http://a\n", "http://a\u2028"}) {
        EXPECT_FALSE(MCPCreationToolLogic::isNavigableURL(url)) << url;
    }
    EXPECT_EQ(refusal("browser_open_window", {{"url", "ftp://a"}}),
              "url must be an http or https URL with a host. Refused: ftp://a");
    EXPECT_EQ(host.spent(Resource::browserWindow), 0);
}

TEST_F(MCPCreationToolLogicTests, AnIdleWindowIsReusedAndStillSpendsBudget) {
    host.windows = {{UUID{}, "http://busy"}, {surfaceID, ""}};
    host.idleWindow =
        MCPOpenedBrowserWindow{surfaceID, "Idle", workspace, std::nullopt, Runtime::starting, std::nullopt};
    EXPECT_EQ(
        reply("browser_open_window").serialized(),
        R"({"createdBy":null,"detail":"Reused the idle browser window already open in this workspace rather )"
        R"(than adding another; tell the user you used the existing window. The window exists and its browser )"
        R"(engine is still starting. Call browser_get_window with this windowId until it reports a running )"
        R"(engine before issuing navigation or input. Close it with browser_close_window.","reused":true,)"
        R"("runtime":"starting","title":"Idle","windowId":"99999999-8888-7777-6666-555555555555",)"
        R"("workspaceId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    EXPECT_EQ(host.spent(Resource::browserWindow), 1);
    EXPECT_FALSE(host.window);

    // Closed between the listing and the look at it.
    host.idleWindow.reset();
    host.runtime = Runtime::unavailable;
    const auto fresh = reply("browser_open_window", {{"url", " http://a "}});
    EXPECT_EQ(*fresh["reused"], false);
    EXPECT_TRUE(fresh["detail"]->stringValue()->starts_with("The window exists but no browser engine could"));
    EXPECT_EQ(*(*fresh["createdBy"])["tool"], "browser_open_window");
    EXPECT_EQ(host.window->url, "http://a");
}

TEST_F(MCPCreationToolLogicTests, ACanvasOfTheTitleIsReturnedNotDuplicated) {
    host.listedCanvases = {{"c1", "workspace canvas", "canvas"}, {"c2", "Workspace Canvas 2", "canvas"}};
    const auto found = reply("canvas_create", {{"title", "Workspace  Canvas"}});
    EXPECT_EQ(*found["id"], "c1");
    EXPECT_EQ(*found["reused"], true);
    EXPECT_TRUE(found["createdBy"]->isNull());
    EXPECT_TRUE(found["detail"]->stringValue()->starts_with("A surface with this title already existed"));
    EXPECT_TRUE(refusal("canvas_create", {{"title", "work"}}).starts_with("\"work\" matches 2 surfaces: "));
    EXPECT_FALSE(host.newCanvas);

    EXPECT_EQ(*reply("canvas_create", {{"title", " \t"}, {"attachPreview", false}})["reused"], false);
    EXPECT_EQ(host.newCanvas->title, std::nullopt);
    EXPECT_FALSE(host.newCanvas->attachPreview);

    host.vanishedCanvases = {"c1"};
    const auto remade = reply("canvas_create", {{"title", "Workspace  Canvas"}});
    EXPECT_EQ(*remade["title"], "Workspace  Canvas");
    EXPECT_TRUE(host.newCanvas->attachPreview);
    EXPECT_EQ(host.spent(Resource::canvas), 4);
}

TEST_F(MCPCreationToolLogicTests, ABitKeepsItsTextWithinTheLimit) {
    const std::string most(MCPCreationToolLogic::maxBitTextCharacters, 'x');
    EXPECT_EQ(refusal("bit_page_create", {{"text", most + "x"}}), "text must be at most 200000 characters.");
    EXPECT_EQ(host.spent(Resource::session), 0);
    EXPECT_EQ(*reply("bit_page_create", {{"text", most}})["reused"], false);
    EXPECT_EQ(host.bit->text, most);
}

TEST_F(MCPCreationToolLogicTests, ClosingNeedsScopeThenAnIdAndNoBudget) {
    const std::string id = surfaceID.text();
    EXPECT_EQ(refusal("session_close", {{"sessionId", "x"}}), "sessionId must be a UUID.");
    EXPECT_EQ(refusal("browser_close_window"), "windowId must be a UUID.");
    EXPECT_EQ(refusal("canvas_delete", {{"canvasId", " "}}), "canvasId must be a canvas id.");
    EXPECT_EQ(reply("session_close", {{"sessionId", surfaceID.lowerCaseText()}}),
              (JSONObject{{"closed", true},
                          {"id", id},
                          {"workspaceId", workspace.text()},
                          {"detail", "The session was closed and its resources released."}}));
    host.closing = MCPSurfaceCloseOutcome::notFound;
    EXPECT_EQ(refusal("canvas_delete", {{"canvasId", " c1 "}}), "No canvas with id c1 in this app.");
    host.deletionFault = "The disk is full.";
    const auto words = refusal("canvas_delete", {{"canvasId", "c1"}});
    EXPECT_NE(words.find("canvas c1, which is still there. The disk is full."), std::string::npos) << words;
    host.closing = MCPSurfaceCloseOutcome::outOfScope;
    EXPECT_EQ(refusal("browser_close_window", {{"windowId", id}}),
              "This agent is scoped to workspace " + workspace.text() + " and may not close browser window " +
                  id + ", which belongs to another workspace.");
    host.closed.clear();
    caller.workspaceID.reset();
    EXPECT_TRUE(refusal("session_close").starts_with("This agent has no resolvable workspace"));
    EXPECT_EQ(host.closed, "");
    EXPECT_EQ(host.governor, AgentCreationGovernor());
}

TEST_F(MCPCreationToolLogicTests, WhyACanvasCannotBeHadIsTold) {
    host.listedCanvases = {{"c1", "Workspace Canvas", "canvas"}};
    host.canvasFault = "It cannot be read.";
    EXPECT_EQ(refusal("canvas_create", {{"title", "Workspace  Canvas"}}),
              "canvas_create made nothing. It cannot be read.");
    EXPECT_TRUE(refusal("canvas_create", {{"title", "quite another"}})
                    .starts_with("canvas_create made nothing. It cannot be read. Your creation budget"));
}

TEST_F(MCPCreationToolLogicTests, ACanvasIsNotMadeOutOfArgumentsThatAreNotUnderstood) {
    const struct {
        const char* tool;
        JSONObject arguments;
        const char* words;
    } cases[] = {
        {"canvas_create", {{"title", 5}}, "title must be of type string. Nothing was done."},
        {"canvas_create", {{"attachPreview", "no"}}, "attachPreview must be of type boolean."},
        {"canvas_create", {{"title", "a\nb"}}, "title must not contain control characters"},
        {"canvas_create", {{"title", std::string("a\0b", 3)}}, "title must not contain control characters"},
        {"canvas_create", {{"title", "a\xE2\x80\xA8 b"}}, "title must not contain control characters"},
        {"canvas_delete", {{"canvasId", 7}}, "canvasId must be a canvas id."},
    };
    for (const auto& [tool, arguments, words] : cases)
        EXPECT_TRUE(refusal(tool, arguments).starts_with(words)) << refusal(tool, arguments);
    EXPECT_EQ(host.spent(Resource::canvas), 0);
    EXPECT_EQ(host.closed, "");
    EXPECT_EQ(*reply("canvas_create", {{"title", nullptr}})["reused"], false);
}

TEST_F(MCPCreationToolLogicTests, TheTablesOfNamesBudgetsAndInversesAgree) {
    using namespace MCPCreationToolLogic;
    EXPECT_EQ(toolNames().size(), toolSchemas().size());
    for (const auto& schema : toolSchemas()) {
        const bool creates = std::count(creationToolNames.begin(), creationToolNames.end(), schema.name) == 1;
        EXPECT_EQ(schema.requiredCapability, schema.name);
        EXPECT_EQ(schema.sideEffects, creates ? MCPToolSideEffect::write : MCPToolSideEffect::destructive);
        EXPECT_EQ(resource(schema.name).has_value(), creates);
        EXPECT_EQ(inverseTool(schema.name).has_value(), creates);
        if (creates) {
            EXPECT_TRUE(toolNames().contains(*inverseTool(schema.name)));
        }
        const auto outcome = MCPCreationToolLogic::call(
            {schema.name,
             {{"sessionId", surfaceID.text()}, {"windowId", surfaceID.text()}, {"canvasId", "c"}},
             &caller,
             host,
             {0},
             nullptr,
             nullptr,
             nullptr,
             nullptr});
        EXPECT_EQ(outcome, MCPToolOutcome::unavailable(schema.name));
    }
    EXPECT_EQ(refusal("agent_create"), "Unknown tool: agent_create");
    EXPECT_EQ(*admit({"agent_launch", &caller, host, {0}, std::nullopt}).error().errorMessage(),
              "agent_launch has no creation budget defined and cannot run.");
    EXPECT_TRUE(admitExternal({"agent_launch", &caller, host, {0}, std::nullopt}, Resource::session));
}

}  // namespace
}  // namespace tarvo
