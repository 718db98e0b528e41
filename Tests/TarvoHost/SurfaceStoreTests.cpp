#include <gtest/gtest.h>

#include <set>

#include "Platform/Files.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/BitPageStore.hpp"

namespace tarvo {
namespace {

TEST(SurfaceStoreTests, PagesAndCanvasesOutliveTheHostAndForeignFilesAreLeftAlone) {
    RunningHost running;
    const auto page = running.agent().call("bit_page_create", {{"title", "Note"}, {"text", " # Text\n"}});
    const auto canvas = running.agent().call("canvas_create", {{"title", "Drawing"}});
    const auto gone = running.agent().call("bit_page_create", {{"title", "Gone"}});
    ASSERT_TRUE(page.isOk() && canvas.isOk() && gone.isOk());
    const auto workspace = page.value["workspaceId"].get<std::string>();
    const auto bits = running.paths().bits() / workspace;
    const auto fileOf = [&](const CallResult& made, const std::string& suffix) {
        return bits / (made.value["id"].get<std::string>() + suffix);
    };
    EXPECT_EQ(readFile(fileOf(page, ".md"), 1000), "# Text");
    running.stop();

    // Somebody's own files, a record under another's name, and a page that lost its record.
    const std::map<std::filesystem::path, std::string> foreign = {
        {running.paths().bits() / "README.json", "{}"},
        {bits / "notes.md", "mine"},
        {bits / "notes.json", "{\"mine\":true}"},
        {bits / (UUID::random().text() + ".json"), readFile(fileOf(page, ".json"), 1000).value()},
        {running.paths().canvases() / workspace / "notes.txt", "mine"},
        {running.paths().canvases() / workspace / "broken.tarvo.json", "{"}};
    for (const auto& [path, bytes] : foreign) ASSERT_TRUE(writeFileAtomically(path, bytes));
    ASSERT_TRUE(removeFile(fileOf(gone, ".json")));
    EXPECT_EQ(running.start(), "");
    for (const auto& [path, bytes] : foreign) EXPECT_EQ(readFile(path, 1000), bytes) << path;
    EXPECT_EQ(running.host().notices().size(), 2U);

    const auto status = running.ask({.operation = "status"});
    ASSERT_EQ(status.at("panes").size(), 1U);
    EXPECT_EQ(status["panes"][0]["id"], page.value["id"]);
    EXPECT_EQ(status["panes"][0]["title"], "Note");
    EXPECT_EQ(status["panes"][0]["createdBy"], "Agent");
    const auto found = running.agent().call("canvas_create", {{"title", " DRAWING "}});
    EXPECT_EQ(found.value["id"], canvas.value["id"]);
    EXPECT_TRUE(readFile(fileOf(gone, ".md"), 1000));

    // Closing a page keeps its bytes in the trash; closing it again finds nothing.
    const Json arguments{{"sessionId", page.value["id"]}};
    EXPECT_TRUE(running.callApproved("Agent", "session_close", arguments).isOk());
    EXPECT_FALSE(fileExists(fileOf(page, ".md")));
    EXPECT_EQ(readFile(bits / ".trash" / fileOf(page, ".md").filename(), 1000), "# Text");
    EXPECT_TRUE(
        running.callApproved("Agent", "session_close", arguments).isRefusedWith("No session with id"));
    EXPECT_TRUE(running.callApproved("Agent", "canvas_delete", {{"canvasId", canvas.value["id"]}}).isOk());
    EXPECT_TRUE(running.callApproved("Agent", "canvas_delete", {{"canvasId", "../" + workspace}})
                    .isRefusedWith("No canvas with id"));
    running.stop();
    EXPECT_EQ(running.start(), "");
    EXPECT_TRUE(running.ask({.operation = "status"}).at("panes").empty());
    EXPECT_TRUE(running.ask({.operation = "status"}).at("canvases").empty());
    for (const auto& [path, bytes] : foreign) EXPECT_EQ(readFile(path, 1000), bytes) << path;
}

TEST(SurfaceStoreTests, AnAgentClosesNothingInAnotherWorkspace) {
    const WorkspaceRecord here{UUID::random(), "Here", {1}};
    const WorkspaceRecord there{UUID::random(), "There", {1}};
    RunningHost running({}, [&](const HostPaths& paths) {
        EXPECT_TRUE(saveState(paths.workspaces(), WorkspaceList{{here, there}, here.id}));
        auto pinned = agentNamed("Pinned");
        pinned.workspaceID = there.id;
        writeRoster(paths, {agentNamed("Free"), pinned});
    });
    const auto free = running.agent("Free");
    const auto page = free.call("bit_page_create").value["id"];
    const auto shell = free.call("session_create").value["id"];
    const auto canvas = free.call("canvas_create").value["id"];
    const auto refused = "This agent is scoped to workspace " + there.id.text() + " and may not close ";
    EXPECT_TRUE(running.callApproved("Pinned", "session_close", {{"sessionId", page}})
                    .isRefusedWith(refused + "session"));
    EXPECT_TRUE(running.callApproved("Pinned", "session_close", {{"sessionId", shell}})
                    .isRefusedWith(refused + "session"));
    EXPECT_TRUE(running.callApproved("Pinned", "canvas_delete", {{"canvasId", canvas}})
                    .isRefusedWith(refused + "canvas"));
    // The canvas's preview among them.
    EXPECT_EQ(running.ask({.operation = "status"}).at("panes").size(), 3U);
}

}  // namespace
}  // namespace tarvo
