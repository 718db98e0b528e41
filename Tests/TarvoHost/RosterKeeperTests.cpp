#include "TarvoHost/RosterKeeper.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "RunningHost.hpp"
#include "TarvoHost/AgentNames.hpp"
#include "TarvoHost/AgentSurvey.hpp"
#include "TarvoHost/CredentialIssuer.hpp"
#include "TarvoHost/OperatorAgents.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

AgentRosterRecord named(const std::string& name) {
    auto agent = agentNamed(name);
    agent.homeSlug.reset();
    return agent;
}

class RosterKeeperTests : public testing::Test {
  protected:
    RosterKeeperTests() { fs::create_directories(paths_.roster().parent_path()); }

    Result<std::unique_ptr<RosterKeeper>, std::string> opened() {
        notices_.clear();
        return RosterKeeper::open(paths_, {1'700'000'000'000}, notices_);
    }
    std::unique_ptr<RosterKeeper> open() {
        auto keeper = opened();
        EXPECT_TRUE(keeper) << keeper.error();
        return *std::move(keeper);
    }
    void write(const std::string& bytes) { EXPECT_TRUE(writeFileAtomically(paths_.roster(), bytes)); }
    [[nodiscard]] std::string bytes() const { return readFile(paths_.roster(), 1 << 20).value_or("none"); }
    void fill(const std::string& home) const {
        fs::create_directories(paths_.agentHomes() / home / "memory");
        std::ofstream(paths_.agentHomes() / home / "memory" / "notes.md") << "kept";
    }
    [[nodiscard]] std::string notes(const std::string& home) const {
        return readFile(paths_.agentHomes() / home / "memory" / "notes.md", 100).value_or("gone");
    }
    [[nodiscard]] std::vector<std::string> problems() const {
        std::vector<std::string> found;
        for (const auto& finding : AgentSurvey::of(paths_).findings()) {
            EXPECT_FALSE(finding.remedy.empty());
            if (finding.isProblem) found.push_back(finding.problem);
        }
        return found;
    }

    TemporaryDirectory home_;
    const HostPaths paths_{home_.path()};
    HostNotices notices_;
};

TEST_F(RosterKeeperTests, AHomeOutlivesRenamesAndGoesWithItsAgentAlone) {
    auto keeper = open();
    const auto first = keeper->agents().at(0);
    EXPECT_EQ(first.homeSlug, "Agent");
    const auto ada = keeper->add(named("Ada Lovelace")).value();
    const auto twin = keeper->add(named("ada lovelace")).value();
    EXPECT_EQ(ada.homeSlug, "Ada_Lovelace");
    EXPECT_EQ(twin.homeSlug, "ada_lovelace-2");
    fill("Ada_Lovelace");
    const auto renamed = keeper->change(ada.id, [](AgentRosterRecord& agent) {
        agent.name = "Bob";
        agent.homeSlug = "elsewhere";
        agent.id = UUID::random();
    });
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->homeSlug, "Ada_Lovelace");
    EXPECT_EQ(renamed->id, ada.id);

    const auto outside = home_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "file") << "stays";
    fs::create_directory_symlink(outside, paths_.agentHomes() / "Ada_Lovelace" / "link");
    keeper = open();
    EXPECT_EQ(notes("Ada_Lovelace"), "kept");
    bool wasGoneBefore = false;
    const auto removed = keeper->remove(ada.id, [&] {
        wasGoneBefore = bytes().find(ada.id.text()) == std::string::npos && notes("Ada_Lovelace") == "kept";
    });
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_TRUE(wasGoneBefore);
    EXPECT_EQ(removed->leftover, "");
    EXPECT_FALSE(fs::exists(paths_.agentHomes() / "Ada_Lovelace"));
    EXPECT_TRUE(fs::exists(paths_.agentHomes() / "ada_lovelace-2"));
    EXPECT_TRUE(fs::exists(outside / "file"));
    EXPECT_FALSE(keeper->remove(ada.id));
    EXPECT_TRUE(problems().empty());
}

TEST_F(RosterKeeperTests, AnUnpinnedAgentKeepsItsHomeThroughARename) {
    write(R"({"version":0,"agents":[{"id":"00000001-0000-4000-8000-000000000000","name":"Old Name"}]})");
    fill("Old_Name");
    auto keeper = open();
    ASSERT_EQ(notices_.size(), 1U);
    EXPECT_NE(notices_[0].find("1 agent(s) whose home follows their name"), std::string::npos);
    const auto id = keeper->agents()[0].id;
    EXPECT_NE(keeper->remove(id).error().find("in doubt"), std::string::npos);
    EXPECT_EQ(notes("Old_Name"), "kept");
    EXPECT_EQ(keeper->change(id, [](auto& agent) { agent.name = "New"; })->homeSlug, "Old_Name");
    EXPECT_NE(bytes().find("\"version\" : 1"), std::string::npos);
    EXPECT_TRUE(open()->remove(id));
    EXPECT_EQ(notes("Old_Name"), "gone");
}

TEST_F(RosterKeeperTests, HomesOfARosterThatWasSetAsideAreGivenToNobody) {
    fill("Agent");
    fill("Ada");
    write("{\"version\":1,\"agents\":[{\"id\"");
    auto keeper = open();
    ASSERT_EQ(notices_.size(), 1U);
    EXPECT_EQ(keeper->agents().at(0).homeSlug, "Agent-2");
    EXPECT_EQ(keeper->add(named("ADA"))->homeSlug, "ADA-2");
    EXPECT_EQ(notes("Agent") + notes("Ada"), "keptkept");
    // Nobody is told to remove them while the roster that they belong to could come back.
    const auto findings = AgentSurvey::of(paths_).findings();
    ASSERT_EQ(findings.size(), 3U);
    EXPECT_NE(findings[0].problem.find(".unreadable-20231114T221320.000Z"), std::string::npos)
        << findings[0].problem;
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(findings[i].remedy.find("rm "), std::string::npos);
}

TEST_F(RosterKeeperTests, ANewerRosterIsUsedAndNeverWritten) {
    const std::string newer =
        R"({"version":7,"teams":[],"agents":[{"id":"00000001-0000-4000-8000-000000000000","name":"Ada","homeSlug":"Ada"}]})";
    write(newer);
    fill("Ada");
    fill("Other");
    auto keeper = open();
    ASSERT_EQ(notices_.size(), 1U);
    EXPECT_NE(notices_[0].find("a newer release (version 7"), std::string::npos);
    const auto id = keeper->agents().at(0).id;
    EXPECT_TRUE(keeper->home(keeper->agents()[0]));
    const auto nothing = [](AgentRosterRecord&) {};
    for (const auto& refused : {keeper->add(named("Bob")).error(), keeper->change(id, nothing).error(),
                                keeper->fixHome(id).error(), keeper->remove(id).error()})
        EXPECT_NE(refused.find("version 7"), std::string::npos) << refused;
    EXPECT_EQ(bytes(), newer);
    EXPECT_EQ(notes("Ada") + notes("Other"), "keptkept");
    EXPECT_EQ(problems().size(), 1U);

    const std::string unreadable = R"({"version":7,"agents":"elsewhere"})";
    write(unreadable);
    EXPECT_NE(opened().error().find("does not start"), std::string::npos);
    EXPECT_EQ(bytes(), unreadable);
}

TEST_F(RosterKeeperTests, AHomeThatIsALinkIsNeitherUsedNorRemoved) {
    auto keeper = open();
    const auto ada = keeper->add(named("Ada")).value();
    const auto outside = home_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "file") << "stays";
    const auto link = paths_.agentHomes() / "Ada";
    fs::remove(link);
    fs::create_directory_symlink(outside, link);
    EXPECT_EQ(keeper->home(ada).error(), AgentHomeTrouble::linked);
    EXPECT_EQ(problems().size(), 1U);
    {
        RunningHost running({}, [&](const HostPaths& paths) {
            fs::copy_file(paths_.roster(), paths.roster());
            fs::create_directories(paths.agentHomes());
            fs::create_directory_symlink(outside, paths.agentHomes() / "Ada");
            // Nor is one within a home.
            fs::create_directories(paths.agentHomes() / "Agent");
            fs::create_directory_symlink(outside, paths.agentHomes() / "Agent" / ".fennimark");
        });
        // The other is told of both files that it gets none of.
        EXPECT_EQ(running.host().notices().size(), 3U);
        EXPECT_FALSE(fs::exists(outside / ".fennimark") || fs::exists(outside / "tarvo"));
    }
    const auto removed = keeper->remove(ada.id);
    ASSERT_TRUE(removed);
    EXPECT_NE(removed->leftover.find("is a link"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(link) && fs::exists(outside / "file"));
    EXPECT_EQ(problems().size(), 1U);
    EXPECT_EQ(keeper->add(named("Ada"))->homeSlug, "Ada-2");
}

TEST_F(RosterKeeperTests, EveryDoubtHasAnEnd) {
    AgentRosterState state;
    auto unpinned = agentNamed("Una");
    unpinned.homeSlug.reset();
    auto invalid = agentNamed("Ivo");
    invalid.homeSlug = "../Una";
    auto shared = agentNamed("Sam");
    shared.homeSlug = "UNA";
    auto lost = agentNamed("Lou");
    lost.workspaceID = UUID::random();
    state.agents = {unpinned, invalid, shared, lost};
    EXPECT_TRUE(saveState(paths_.roster(), state));
    fill("Una");
    auto keeper = open();
    EXPECT_EQ(problems().size(), 4U);
    EXPECT_EQ(keeper->home(invalid).error(), AgentHomeTrouble::notCanonical);
    EXPECT_EQ(keeper->home(shared).error(), AgentHomeTrouble::shared);
    EXPECT_FALSE(keeper->remove(lost.id));
    EXPECT_EQ(keeper->fixHome(invalid.id)->homeSlug, "Ivo");
    EXPECT_EQ(keeper->fixHome(shared.id)->homeSlug, "Sam");
    EXPECT_EQ(keeper->fixHome(unpinned.id)->homeSlug, "Una");
    EXPECT_EQ(notes("Una"), "kept");
    EXPECT_EQ(problems().size(), 1U);
    EXPECT_TRUE(keeper->remove(lost.id));

    // An id that two agents have cannot tell which is meant.
    state.agents = {agentNamed("A"), agentNamed("B")};
    state.agents[1].id = state.agents[0].id;
    EXPECT_TRUE(saveState(paths_.roster(), state));
    keeper = open();
    const auto id = state.agents[0].id;
    EXPECT_FALSE(keeper->change(id, [](auto& agent) { agent.name = "C"; }));
    EXPECT_FALSE(keeper->remove(id) || keeper->fixHome(id));
    EXPECT_EQ(keeper->agents(), state.agents);
    EXPECT_EQ(problems().size(), 1U);
}

TEST_F(RosterKeeperTests, WhatADeletionLeavesBehindIsTold) {
    auto keeper = open();
    const auto ada = keeper->add(named("Ada")).value();
    fill("Ada");
    // As after a crash between the two steps.
    auto state = decodeJSON<AgentRosterState>(bytes()).value();
    std::erase_if(state.agents, [&](const auto& agent) { return agent.id == ada.id; });
    EXPECT_TRUE(saveState(paths_.roster(), state));
    keeper = open();
    ASSERT_EQ(problems().size(), 1U);
    EXPECT_NE(problems()[0].find("homes/Ada is no agent's home any more"), std::string::npos);
    EXPECT_EQ(keeper->add(named("ada"))->homeSlug, "ada-2");
    EXPECT_EQ(notes("Ada"), "kept");

    // A roster that cannot be written loses neither agent nor home.
    const auto file = paths_.roster();
    const auto bob = keeper->add(named("Bob")).value();
    fill("Bob");
    fs::remove(file);
    fs::create_directories(file / "in the way");
    EXPECT_FALSE(keeper->remove(bob.id));
    EXPECT_FALSE(keeper->add(named("Eve")));
    EXPECT_EQ(notes("Bob"), "kept");
    EXPECT_FALSE(fs::exists(paths_.agentHomes() / "Eve"));
    EXPECT_TRUE(keeper->agent(bob.id));
}

TEST_F(RosterKeeperTests, WhatSomebodyElsePutInItsPlaceIsKept) {
    auto keeper = open();
    const auto ada = keeper->add(named("Ada")).value();
    for (const std::string foreign : {R"({"version":1,"agents":[]})", "torn", ""}) {
        write(foreign);
        ASSERT_TRUE(keeper->change(ada.id, [&](auto& agent) { agent.persona.role += "x"; }));
        EXPECT_NE(bytes().find(ada.id.text()), std::string::npos);
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(paths_.roster().parent_path())) {
        if (entry.path() != paths_.roster()) kept.push_back(readFile(entry.path(), 100).value());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"", "torn", R"({"version":1,"agents":[]})"}));
    EXPECT_EQ(problems().size(), 3U);

    // What could not be kept is not overwritten, and what could not be read again is not written.
    fs::remove(paths_.roster());
    ASSERT_EQ(::mkfifo(paths_.roster().c_str(), 0600), 0);
    EXPECT_NE(keeper->add(named("Bob")).error().find("roster/agents.json"), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(paths_.roster()));
    EXPECT_FALSE(fs::exists(paths_.agentHomes() / "Bob"));
    fs::remove(paths_.roster());
    const auto grow = [](auto& agent) { agent.persona.style.assign(std::size_t{65} << 20, 'x'); };
    EXPECT_NE(keeper->change(ada.id, grow).error().find("at most 64 MiB"), std::string::npos);
    EXPECT_EQ(keeper->agent(ada.id)->persona.style, AgentPersonaRecord::generic().style);
}

TEST_F(RosterKeeperTests, NobodyIsRemovedWhileBeingStartedOrComesBackAfter) {
    auto keeper = open();
    const auto ada = keeper->add(named("Ada")).value();
    CredentialIssuer credentials(keeper->agents());
    auto hold = keeper->hold(ada.id);
    auto second = keeper->hold(ada.id);
    hold.reset();
    EXPECT_NE(keeper->remove(ada.id).error().find("being started"), std::string::npos);
    second.reset();
    const auto refusal = [] { return std::optional<std::string>("It runs."); };
    EXPECT_EQ(keeper->remove(ada.id, nullptr, refusal).error(), "It runs.");
    ASSERT_TRUE(keeper->remove(ada.id, [&] { EXPECT_TRUE(credentials.revoke(ada.id)); }));
    EXPECT_EQ(keeper->hold(ada.id), nullptr);
    EXPECT_FALSE(credentials.provide(ada.id, paths_.agentHomes() / "Ada"));
    EXPECT_FALSE(fs::exists(paths_.agentHomes() / "Ada"));
}

TEST(AgentNamesTests, AnIdMeansItsAgentWhateverAnotherIsCalled) {
    const auto ada = agentNamed("Ada");
    const auto foe = agentNamed(ada.id.text());
    EXPECT_EQ(AgentNames::find({foe, ada}, ada.id.text())->id, ada.id);
    EXPECT_EQ(AgentNames::find({foe}, ada.id.text())->id, foe.id);
    EXPECT_EQ(AgentNames::likeness("Zo\u00EB  \u200DB"), AgentNames::likeness("ZOE b"));
}

TEST_F(RosterKeeperTests, AHomeIsMeasuredByItsFolders) {
    auto keeper = open();
    const auto home = paths_.agentHomes() / "Agent";
    const std::pair<const char*, std::size_t> files[] = {
        {"memory/deep", 30}, {"imported", 20}, {"files", 10}, {"x", 5}};
    for (const auto& [folder, bytes] : files) {
        fs::create_directories(home / folder);
        std::ofstream(home / folder / "f") << std::string(bytes, 'x');
    }
    fs::create_symlink(home / "memory/deep/f", home / "files" / "link");
    fs::create_directory_symlink(home / "memory", home / "imported" / "link");
    EXPECT_EQ(keeper->homes().usage("Agent"), (AgentStorageUsage{30, 20, 10, 5}));
    fs::resize_file(home / "memory/deep/f", AgentStorageBudget::default_().maxMemoryBytes + 1);
    EXPECT_EQ(problems().size(), 1U);
}

TEST_F(RosterKeeperTests, AnAgentThatRunsIsNotRemoved) {
    const SystemClock clock;
    auto directory = AgentDirectory::open(paths_, clock, notices_).value();
    auto providers = ProviderShelf::open(paths_, clock, notices_).value();
    bool isRunning = true;
    std::vector<UUID> issued;
    std::vector<UUID> revoked;
    OperatorAgents agents(
        *directory, *providers, clock,
        {.hasRunningSession = [&](const UUID&) { return isRunning; },
         .issueCredentials = [&](const AgentRosterRecord& agent) -> Result<void, std::string> {
             issued.push_back(agent.id);
             return {};
         },
         .revokeCredentials = [&](const UUID& id) -> Result<void, std::string> {
             EXPECT_FALSE(directory->agent(id));
             revoked.push_back(id);
             return failure("in use");
         }});
    ASSERT_TRUE(agents.run(
        {.operation = "agent.new", .change = AgentChange{.name = "Ada", .workspace = "workspace"}}));
    const auto ada = directory->agents().back();
    EXPECT_EQ(issued, std::vector{ada.id});
    EXPECT_EQ(ada.workspaceID, directory->activeWorkspaceID());
    for (const auto* operation : {"agent.removal", "agent.remove"})
        EXPECT_NE(agents.run({.operation = operation, .agent = "Ada"}).error().find("running session"),
                  std::string::npos);
    EXPECT_TRUE(directory->agent(ada.id) && revoked.empty());
    isRunning = false;
    const auto removed = agents.run({.operation = "agent.remove", .agent = ada.id.text()});
    ASSERT_TRUE(removed);
    EXPECT_NE(removed->lines.at(1).find("in use"), std::string::npos);
    EXPECT_EQ(revoked, std::vector{ada.id});

    // Names that nobody could tell apart, or that would steer a terminal.
    ASSERT_TRUE(agents.run({.operation = "agent.new", .change = AgentChange{.name = "Agent"}}));
    const auto ambiguous = agents.run({.operation = "agent.remove", .agent = "Agent"}).error();
    for (const auto& agent : directory->agents())
        EXPECT_NE(ambiguous.find(agent.id.text()), std::string::npos) << ambiguous;
    const AgentChange bad[] = {{.name = ""},
                               {.name = " x"},
                               {.name = "a\nb"},
                               {.name = "a\u202Eb"},
                               {.name = std::string(201, 'x')},
                               {.name = "x", .role = std::string("\x1b[2J")},
                               {.name = "x", .workingDirectory = "relative"},
                               {.name = "x", .providerID = "nobody"},
                               {.name = "x", .color = "red"},
                               {.name = "x", .tags = std::vector<std::string>{""}},
                               {.name = "x", .workspace = "nowhere"}};
    for (const auto& change : bad)
        EXPECT_FALSE(agents.run({.operation = "agent.new", .change = change})) << encodeJSON(change);
    EXPECT_EQ(directory->agents().size(), 2U);
}

}  // namespace
}  // namespace tarvo
