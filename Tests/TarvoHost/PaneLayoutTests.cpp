#include "TarvoHost/PaneLayout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "RunningHost.hpp"
#include "TarvoHost/OperatorWindows.hpp"
#include "TarvoHost/WindowStore.hpp"

namespace tarvo {
namespace {

using Arrange = MCPArrangeOperation;
using Arranged = MCPArrangeOutcome;
using Focus = MCPFocusOutcome;

TEST(PaneLayoutTests, HoldsItsLawsHoweverPanesComeAndGo) {
    std::mt19937 random(1);
    std::vector<UUID> all;
    for (int i = 0; i < 9; ++i) all.push_back(UUID::random());
    PaneLayout layout;
    for (int step = 0; step < 500; ++step) {
        std::vector<UUID> open;
        for (const auto& id : all) {
            if (random() % 3 != 0) open.push_back(id);
        }
        layout = layout.reconciled(open);
        EXPECT_EQ(layout.reconciled(open), layout);
        EXPECT_TRUE(std::is_permutation(layout.order.begin(), layout.order.end(), open.begin(), open.end()));
        if (open.empty()) continue;
        const auto& one = open[random() % open.size()];
        const auto& other = open[random() % open.size()];
        EXPECT_EQ(layout.swapping(one, other)->swapping(one, other), layout);
        EXPECT_EQ(layout.swapping(one, other)->solo, layout.solo);
        // Restoring gives the grid that was there before, whatever was alone meanwhile.
        EXPECT_EQ(layout.showingAlone(one)->showingAlone(other)->restored(), layout.restored());
        EXPECT_EQ(layout.showingAlone(one)->grid(), layout.grid());
        layout = *layout.inColumns(1 + static_cast<std::int64_t>(random() % 4));
        const auto grid = layout.grid();
        EXPECT_EQ(grid.size(), std::min<std::size_t>(static_cast<std::size_t>(layout.columns), open.size()));
        for (const auto& column : grid) EXPECT_LE(grid.front().size() - column.size(), 1U);
        if (random() % 2 == 0) layout = *layout.showingAlone(one);
    }
}

TEST(PaneLayoutTests, RefusesWhatItCannotShow) {
    const auto there = UUID::random();
    const PaneLayout layout{{there}, 2, there};
    EXPECT_FALSE(layout.inColumns(0) || layout.inColumns(5));
    EXPECT_FALSE(layout.swapping(there, UUID::random()) || layout.showingAlone(UUID::random()));
    EXPECT_FALSE(layout.reconciled({}).solo);
    EXPECT_EQ((PaneLayout{{}, 1'000'000, {}}.reconciled({there}).columns), 4);
}

/// A host with two workspaces, and a page in each.
class WindowTests : public testing::Test {
  protected:
    WindowTests()
        : running_({}, [this](const HostPaths& paths) {
              EXPECT_TRUE(saveState(paths.workspaces(),
                                    WorkspaceList{{{here_, "Here", {}}, {there_, "There", {}}}, here_}));
              auto pinned = agentNamed("Pin");
              pinned.workspaceID = there_;
              writeRoster(paths, {agentNamed("Agent"), pinned});
          }) {}

    UUID page(const std::string& title, const std::string& agent = "Agent") {
        const auto made = running_.agent(agent).call("bit_page_create", {{"title", title}});
        EXPECT_TRUE(made.isOk()) << made;
        return *UUID::parse(made.value["id"].get<std::string>());
    }
    MCPArrangeOutcome arrange(Arrange operation, std::optional<UUID> workspace = {}) {
        return running_.host().interfaces().arranging.arrangePanes({workspace.value_or(here_), operation});
    }
    MCPFocusOutcome focus(const UUID& target, std::optional<UUID> workspace = {}) {
        return running_.host().interfaces().focusing.focusPane({workspace.value_or(here_), target});
    }
    Json window(const std::string& verb, const std::string& workspace = "", int status = 200) {
        return running_.ask({.operation = "window." + verb, .workspace = workspace}, status);
    }
    Json shown() { return running_.ask({.operation = "window"}); }

    const UUID here_ = UUID::random();
    const UUID there_ = UUID::random();
    RunningHost running_;
};

TEST_F(WindowTests, EveryArrangementOutcomeOccurs) {
    EXPECT_TRUE(std::holds_alternative<Arranged::Empty>(arrange({Arrange::Grid{2}}).outcome));
    const auto first = page("First");
    const auto second = page("Second");
    const auto third = page("Third");
    EXPECT_TRUE(std::holds_alternative<Arranged::NotMeasured>(arrange({Arrange::Solo{first}}).outcome));
    window("open", "Here");
    const auto unknown = UUID::random();
    EXPECT_EQ(std::get<Arranged::PaneNotFound>(arrange({Arrange::Swap{first, unknown}}).outcome).id, unknown);
    // A workspace that has panes of its own is told whose the other pane is.
    const auto ours = page("Pinned", "Pin");
    EXPECT_EQ(std::get<Arranged::OutOfScope>(arrange({Arrange::Solo{first}}, there_).outcome).id, first);
    EXPECT_EQ(std::get<Arranged::OutOfScope>(arrange({Arrange::Solo{ours}}).outcome).id, ours);

    const auto described = [&](Arrange operation) {
        const auto outcome = arrange(operation);
        const auto* arranged = std::get_if<Arranged::Arranged>(&outcome.outcome);
        return arranged != nullptr ? arranged->description : "";
    };
    EXPECT_EQ(described({Arrange::Grid{3}}), "The workspace shows 3 panes in 3 columns.");
    EXPECT_EQ(described({Arrange::Swap{first, third}}),
              "\"First\" and \"Third\" have changed places. The workspace shows 3 panes in 3 columns.");
    EXPECT_EQ(described({Arrange::Solo{second}}),
              "\"Second\" is shown full-bleed; behind it the grid has 3 panes in 3 columns.");
    const auto sessions = running_.host().interfaces().sessions.sessions(here_);
    EXPECT_EQ(sessions.front().id, third);
    EXPECT_EQ(shown()["solo"], second.text());
    // All of it is kept.
    running_.stop();
    EXPECT_EQ(running_.start(), "");
    EXPECT_EQ(shown()["grid"][0][0]["title"], "Third");
    EXPECT_EQ(described({Arrange::Restore{}}), "The workspace shows 3 panes in 3 columns.");
    EXPECT_FALSE(shown().contains("solo"));
}

TEST_F(WindowTests, EveryFocusOutcomeOccurs) {
    const auto one = page("One");
    const auto other = page("Other");
    EXPECT_TRUE(std::holds_alternative<Focus::NotFound>(focus(UUID::random()).outcome));
    EXPECT_TRUE(std::holds_alternative<Focus::OutOfScope>(focus(one, there_).outcome));
    EXPECT_TRUE(std::holds_alternative<Focus::NoKeyWindow>(focus(one).outcome));
    window("open", "There");
    const auto elsewhere = focus(one);
    EXPECT_EQ(std::get<Focus::KeyWindowShowsAnotherWorkspace>(elsewhere.outcome).workspaceID, there_);
    window("open");
    EXPECT_FALSE(std::get<Focus::KeyWindowShowsAnotherWorkspace>(focus(one).outcome).workspaceID);
    window("open", here_.text());
    EXPECT_EQ(std::get<Focus::Focused>(focus(one).outcome).title, "One");
    EXPECT_TRUE(shown()["grid"][0][0]["isSelected"].get<bool>());
    auto& focusing = running_.host().interfaces().focusing;
    EXPECT_TRUE(
        std::holds_alternative<Focus::NotABrowserWindow>(focusing.focusBrowserWindow({here_, one}).outcome));
    const auto browser = running_.agent().call("browser_open_window", {{"title", "Web"}});
    ASSERT_TRUE(browser.isOk()) << browser;
    const auto id = *UUID::parse(browser.value["windowId"].get<std::string>());
    EXPECT_EQ(std::get<Focus::Focused>(focusing.focusBrowserWindow({here_, id}).outcome).title, "Web");
    // What is selected is in sight, also where another pane is shown alone.
    arrange({Arrange::Solo{one}});
    focus(other);
    EXPECT_EQ(shown()["solo"], other.text());
    window("background");
    EXPECT_TRUE(std::holds_alternative<Focus::NoKeyWindow>(focus(one).outcome));
    window("key");
    EXPECT_TRUE(std::holds_alternative<Focus::Focused>(focus(one).outcome));
    window("close");
    EXPECT_TRUE(std::holds_alternative<Focus::NoKeyWindow>(focus(one).outcome));
    window("key", "", 409);
    window("open", "Nowhere", 409);
}

TEST_F(WindowTests, AStateThatCannotBeUnderstoodIsSetAside) {
    window("open", "Here");
    running_.stop();
    ASSERT_TRUE(writeFileAtomically(running_.paths().window(), "{\"layouts\":3"));
    EXPECT_EQ(running_.start(), "");
    ASSERT_EQ(running_.host().notices().size(), 1U);
    EXPECT_NE(running_.host().notices()[0].find("window.json"), std::string::npos);
    EXPECT_FALSE(shown()["isOpen"].get<bool>());
}

}  // namespace
}  // namespace tarvo
