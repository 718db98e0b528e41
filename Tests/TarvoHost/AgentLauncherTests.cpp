#include "TarvoHost/AgentLauncher.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

using Launched = MCPAgentLaunchOutcome::Launched;
using Collision = MCPAgentLaunchOutcome::DirectoryCollision;
using Failed = MCPAgentLaunchOutcome::Failed;

/// A host with agents, whose providers' program and whose shell tell what they found when they started.
class AgentLauncherTests : public testing::Test {
  protected:
    AgentLauncherTests() {
        program("claude",
                "printf '%s\\n' \"$TARVO_AGENT_HOME\" \"$TARVO_SESSION_ID\" \"$PWD\" "
                "\"$(printf %s \"$TARVO_SESSION_PROOF\" | wc -c)\" > $HOME/part; mv $HOME/part $HOME/claude; "
                "sleep 1000");
        program("shell",
                "stat -c %a $TARVO_AGENT_HOME/.fennimark/tarvo/mcp.local.json > $HOME/mode; exec /bin/sh");
        ::setenv("PATH", (programs_.path().native() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("SHELL", (programs_ / "shell").c_str(), 1);
        home_ = std::make_unique<RunningHost>(Host::Request{},
                                              [this](const HostPaths& paths) { prepare(paths); });
    }
    ~AgentLauncherTests() override {
        home_.reset();
        ::setenv("PATH", path_.c_str(), 1);
        ::unsetenv("SHELL");
    }

    void program(const std::string& name, const std::string& script) const {
        EXPECT_TRUE(writeFileAtomically(programs_ / name, "#!/bin/sh\n" + script + "\n"));
        ::chmod((programs_ / name).c_str(), 0755);
    }
    void prepare(const HostPaths& paths) {
        EXPECT_TRUE(saveState(paths.workspaces(),
                              WorkspaceList{{{here_, "Here", {}}, {there_, "There", {}}}, here_}));
        for (const auto* name : {"Ada", "Bob", "Cy", "Eve", "Max"}) agents_.push_back(agentNamed(name));
        agents_[0].defaultProviderID = agents_[1].defaultProviderID = "claude";
        agents_[2].defaultProviderID = "gemini";
        agents_[3].workspaceID = there_;
        agents_[4].kind = AgentKind::human;
        writeRoster(paths, agents_);
    }
    [[nodiscard]] MCPAgentLaunchOutcome launch(std::size_t agent, std::optional<std::string> directory = {},
                                               std::optional<UUID> workspace = {}) {
        const AgentSurfaceProvenance by{agents_[3].id, "Eve", "agent_launch", Milliseconds{1}};
        return home_->host().interfaces().launching.launchAgent(
            {workspace.value_or(here_), agents_[agent].id, std::move(directory), by});
    }
    [[nodiscard]] std::string directory(const std::string& name) const {
        EXPECT_TRUE(createDirectories(programs_ / name));
        return std::filesystem::canonical(programs_ / name);
    }
    [[nodiscard]] Json panes() const { return home_->ask({.operation = "status"}).at("panes"); }
    [[nodiscard]] std::string file(const std::string& name) const {
        return readFile(home_->paths().home / name, 4096).value_or("");
    }

    const std::string path_ = ::getenv("PATH");
    TemporaryDirectory programs_;
    UUID here_ = UUID::random();
    UUID there_ = UUID::random();
    std::vector<AgentRosterRecord> agents_;
    std::unique_ptr<RunningHost> home_;
};

TEST_F(AgentLauncherTests, StartsTheProviderAsTheAgentWithItsCredentialsThereFirst) {
    const auto outcome = launch(0, directory("project"));
    const auto* launched = std::get_if<Launched>(&outcome.outcome);
    ASSERT_NE(launched, nullptr);
    const auto& session = launched->session;
    EXPECT_EQ(session.launch, MCPLaunchedAgentSession::LaunchState::cliStarted);
    EXPECT_EQ(session.command, "claude");
    EXPECT_EQ(session.provenance.agentName, "Eve");
    ASSERT_TRUE(eventually([&] { return !file("claude").empty(); }));
    EXPECT_EQ(file("claude"), (home_->paths().agentHomes() / "Ada").native() + "\n" +
                                  session.sessionID.text() + "\n" + directory("project") + "\n64\n");
    EXPECT_EQ(file("mode"), "600\n");

    const auto listed = panes().at(0);
    EXPECT_EQ(listed["agent"], "Ada");
    EXPECT_EQ(listed["createdBy"], "Eve");
    EXPECT_EQ(listed["workingDirectory"], directory("project"));
    EXPECT_EQ(listed["status"], "running");
    // The same agent may be there twice; its panes are told apart.
    const auto again = launch(0, directory("project"));
    EXPECT_EQ(std::get<Launched>(again.outcome).session.title, "Ada 2");
    EXPECT_EQ(session.title, "Ada");
}

TEST_F(AgentLauncherTests, WithoutAUsableProviderTheTerminalIsAllThereIs) {
    const auto missing = launch(2);
    const auto& session = std::get<Launched>(missing.outcome).session;
    EXPECT_EQ(session.launch, MCPLaunchedAgentSession::LaunchState::shellOnly);
    EXPECT_FALSE(session.command);
    EXPECT_NE(session.detail.value_or("").find("is not installed"), std::string::npos);
    // In its own home, where no project is.
    EXPECT_EQ(panes().at(0)["workingDirectory"],
              std::filesystem::canonical(home_->paths().agentHomes() / "Cy").native());
    const auto none = launch(3, std::nullopt, there_);
    EXPECT_FALSE(std::get<Launched>(none.outcome).session.detail);
}

TEST_F(AgentLauncherTests, EveryRefusalLeavesNothingBehind) {
    EXPECT_TRUE(std::holds_alternative<MCPAgentLaunchOutcome::AgentNotInWorkspace>(launch(3).outcome));
    auto& launching = home_->host().interfaces().launching;
    const auto unknown = launching.launchAgent({here_, UUID::random(), std::nullopt, {}});
    EXPECT_TRUE(std::holds_alternative<MCPAgentLaunchOutcome::AgentNotFound>(unknown.outcome));
    const auto reason = [&](std::size_t agent, std::optional<std::string> where,
                            std::optional<UUID> workspace = {}) {
        const auto outcome = launch(agent, std::move(where), workspace);
        const auto* failed = std::get_if<Failed>(&outcome.outcome);
        EXPECT_NE(failed, nullptr);
        const auto text = failed != nullptr ? failed->reason : "";
        EXPECT_TRUE(text.ends_with('.')) << text;
        return text;
    };
    EXPECT_NE(reason(4, std::nullopt).find("is a person"), std::string::npos);
    EXPECT_NE(reason(0, "relative").find("absolute"), std::string::npos);
    EXPECT_NE(reason(0, "~/nowhere").find("No such file"), std::string::npos);
    EXPECT_NE(reason(0, (programs_ / "claude").native()).find("not a directory"), std::string::npos);
    EXPECT_NE(reason(0, std::nullopt, UUID::random()).find("does not exist"), std::string::npos);
    // A configuration that cannot be written: a file stands where its directory must be.
    const std::filesystem::path project = directory("broken");
    EXPECT_TRUE(createDirectories(project / ".git"));
    EXPECT_TRUE(createDirectories(project / ".fennimark" / "agents"));
    EXPECT_TRUE(writeFileAtomically(project / ".fennimark" / "agents" / "reviewer.md",
                                    "---\nname: reviewer\ndescription: Reviews.\n---\nReview.\n"));
    EXPECT_TRUE(writeFileAtomically(project / ".claude", "in the way"));
    EXPECT_NE(reason(0, project.native()).find("reviewer.md"), std::string::npos);
    EXPECT_TRUE(panes().empty()) << panes();
    EXPECT_EQ(file("claude"), "");
}

TEST_F(AgentLauncherTests, TwoAgentsNeverShareADirectory) {
    const auto project = directory("project");
    std::filesystem::create_symlink(project, programs_ / "alias");
    // At once, by two names, many times: one of them at most gets it.
    for (int round = 0; round < 5; ++round) {
        auto first = std::async(std::launch::async, [&] { return launch(0, project); });
        auto second =
            std::async(std::launch::async, [&] { return launch(1, (programs_ / "alias").native()); });
        const std::vector outcomes{first.get(), second.get()};
        std::vector<UUID> sessions;
        for (const auto& outcome : outcomes) {
            if (const auto* launched = std::get_if<Launched>(&outcome.outcome)) {
                sessions.push_back(launched->session.sessionID);
            } else {
                EXPECT_EQ(std::get<Collision>(outcome.outcome).directory, project);
            }
        }
        ASSERT_EQ(sessions.size(), 1U);
        // Free again once it is closed.
        const Json arguments{{"sessionId", sessions[0].text()}};
        ASSERT_TRUE(home_->callApproved("Cy", "session_close", arguments).isOk());
    }
    // A shell that has ended keeps nobody out, though its pane is still there.
    const auto first = launch(2, project);
    const auto id = std::get<Launched>(first.outcome).session.sessionID;
    const auto process = home_->host().interfaces().sessions.session(id)->processID;
    ASSERT_TRUE(process);
    EXPECT_TRUE(std::holds_alternative<Collision>(launch(0, project).outcome));
    ::kill(static_cast<pid_t>(*process), SIGKILL);
    ASSERT_TRUE(eventually([&] { return panes().at(0)["status"] == "exited"; }));
    EXPECT_TRUE(std::holds_alternative<Launched>(launch(0, project).outcome));
}

TEST_F(AgentLauncherTests, AHostThatStopsEndsAShellThatWillNotGo) {
    program("shell", "trap '' HUP TERM INT; echo $$ > $HOME/stubborn; while :; do sleep 1; done");
    const auto outcome = launch(2);
    ASSERT_TRUE(std::holds_alternative<Launched>(outcome.outcome));
    ASSERT_TRUE(eventually([&] { return file("stubborn").ends_with('\n'); }));
    const auto process = ProcessIdentity::of(static_cast<pid_t>(std::stol(file("stubborn"))));
    ASSERT_TRUE(process && process->isRunning());
    home_->stop();
    EXPECT_FALSE(process->isRunning());
}

TEST_F(AgentLauncherTests, SessionsAreToldAsTheyStandAndRetitled) {
    const auto outcome = launch(0, directory("project"));
    const auto id = std::get<Launched>(outcome.outcome).session.sessionID;
    const auto page = home_->agent("Cy").call("bit_page_create", {{"title", "Note"}, {"text", "x"}});
    const auto canvas = home_->agent("Cy").call("canvas_create", {{"title", "Drawing"}});
    const auto plain =
        home_->agent("Cy").call("canvas_create", {{"title", "Unseen"}, {"attachPreview", false}});
    ASSERT_TRUE(page.isOk() && canvas.isOk() && plain.isOk());
    const auto interfaces = home_->host().interfaces();
    const auto sessions = interfaces.sessions.sessions(here_);
    ASSERT_EQ(sessions.size(), 3U);
    EXPECT_EQ(sessions[0].sessionType + sessions[1].sessionType + sessions[2].sessionType,
              "terminalbitcanvasPreview");
    EXPECT_EQ(sessions[0].kind, "agent");
    EXPECT_EQ(sessions[0].agentName, "Ada");
    EXPECT_TRUE(sessions[0].isShellRunning);
    EXPECT_EQ(sessions[0].workingDirectory, directory("project"));
    EXPECT_EQ(sessions[2].status, "open");
    EXPECT_EQ(interfaces.repositories.sessionOrigins(here_).size(), 1U);
    EXPECT_TRUE(interfaces.sessions.sessions(there_).empty());

    using Retitled = MCPSessionRetitleOutcome::Retitled;
    const auto pageID = *UUID::parse(page.value["id"].get<std::string>());
    for (const auto& [target, previous] :
         {std::pair(id, "Ada"), {pageID, "Note"}, {sessions[2].id, "Drawing"}}) {
        const auto retitled = interfaces.retitling.retitleSession({here_, target, "New"});
        EXPECT_EQ(std::get<Retitled>(retitled.outcome), (Retitled{previous, "New"}));
        EXPECT_TRUE(std::holds_alternative<MCPSessionRetitleOutcome::OutOfScope>(
            interfaces.retitling.retitleSession({there_, target, "Other"}).outcome));
        EXPECT_EQ(interfaces.sessions.session(target)->title, "New");
    }
    EXPECT_TRUE(std::holds_alternative<MCPSessionRetitleOutcome::NotFound>(
        interfaces.retitling.retitleSession({here_, UUID::random(), "Other"}).outcome));

    // The preview goes with its canvas; the page is there again, under its new title, after a restart.
    ASSERT_TRUE(home_->callApproved("Cy", "canvas_delete", {{"canvasId", canvas.value["id"]}}).isOk());
    EXPECT_FALSE(interfaces.sessions.session(sessions[2].id));
    home_->stop();
    EXPECT_EQ(home_->start(), "");
    const auto kept = home_->host().interfaces().sessions.sessions(here_);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(kept[0].title, "New");
}

TEST_F(AgentLauncherTests, AShellIsListedWhereItHasGone) {
    const auto outcome = launch(2, directory("project"));
    const auto id = std::get<Launched>(outcome.outcome).session.sessionID;
    ASSERT_TRUE(eventually([&] { return !file("mode").empty(); }));
    program("shell", "cd " + directory("elsewhere") + "; exec /bin/sh");
    const auto moved = launch(3, directory("start"), there_);
    const auto movedID = std::get<Launched>(moved.outcome).session.sessionID;
    auto& sessions = home_->host().interfaces().sessions;
    EXPECT_TRUE(
        eventually([&] { return sessions.session(movedID)->workingDirectory == directory("elsewhere"); }));
    EXPECT_EQ(sessions.session(id)->workingDirectory, directory("project"));
}

/// A shell's every sign, line ends, escapes and what ends a fence.
const std::string hostileText =
    "\"; touch $HOME/owned; '; touch $HOME/owned #\n$(touch $HOME/owned) `touch $HOME/owned` ${HOME} !! \\\\ "
    "\\\n"
    "\r\ttouch $HOME/owned\n\x1b]0;title\x07\x1b[2J\x03\x04 \xc3\xa9 %s * ~ end\\";

TEST_F(AgentLauncherTests, MailOpensTheRunByteForByteAndRunsNothing) {
    const auto asked = [&](const std::string& operation, const std::string& agent,
                           const std::string& text = "") {
        return home_->ask({.operation = operation, .agent = agent, .text = text});
    };
    const std::string kept =
        "printf '%s' \"$#\" > $HOME/count; printf '%s' \"$LAST\" > $HOME/part; "
        "printf '%s' \"$1\" > $HOME/first; mv $HOME/part $HOME/opening; sleep 1000";
    program("claude", "LAST=$1; " + kept);
    program("gemini", "LAST=$2; " + kept);
    const auto fence = std::string("\n~~~tarvo-mesh~~~\n");
    for (const std::size_t index : {std::size_t{0}, std::size_t{2}}) {
        const auto& name = agents_[index].name;
        asked("mesh.send", name, hostileText);
        asked("mesh.send", name, "And more.");
        EXPECT_EQ(asked("mesh.mail", name).size(), 2U);
        const auto outcome = launch(index);
        const auto& session = std::get<Launched>(outcome.outcome).session;
        EXPECT_EQ(session.command,
                  index == 0 ? "claude \"$TARVO_MESH_OPENING\"" : "gemini -i \"$TARVO_MESH_OPENING\"");
        EXPECT_FALSE(session.detail);
        ASSERT_TRUE(eventually([&] { return !file("opening").empty(); }));
        EXPECT_TRUE(
            file("opening").starts_with("TARVO mesh: you have 2 queued message(s) from: person, person.\n"));
        EXPECT_NE(file("opening").find(fence + hostileText + fence), std::string::npos) << file("opening");
        EXPECT_EQ(file("count") + (index == 0 ? "" : file("first")), index == 0 ? "1" : "2-i");
        EXPECT_EQ(asked("mesh.mail", name).size(), 0U);
        std::filesystem::remove(home_->paths().home / "opening");
    }
    EXPECT_FALSE(std::filesystem::exists(home_->paths().home / "owned"));
}

TEST_F(AgentLauncherTests, MailStaysThatNoProgramWasGiven) {
    program("hermes", "printf '%s' \"$#\" > $HOME/hermes; sleep 1000");
    home_->ask({.operation = "agent.set", .agent = "Bob", .change = AgentChange{.providerID = "hermes"}});
    home_->ask({.operation = "mesh.send", .agent = "Bob", .text = "Hello"});
    const auto outcome = launch(1);
    const auto& session = std::get<Launched>(outcome.outcome).session;
    EXPECT_EQ(session.command, "hermes");
    EXPECT_TRUE(session.detail.value_or("").starts_with("1 message(s) wait for Bob")) << *session.detail;
    EXPECT_TRUE(eventually([&] { return file("hermes") == "0"; }));
    EXPECT_EQ(home_->ask({.operation = "mesh.mail", .agent = "bob"}).size(), 1U);
    // Nor where no terminal could be opened.
    home_->ask({.operation = "mesh.send", .agent = "Ada", .text = "Hello"});
    EXPECT_TRUE(std::holds_alternative<Failed>(launch(0, "/dev/null").outcome));
    EXPECT_EQ(home_->ask({.operation = "mesh.mail", .agent = agents_[0].id.text()}).size(), 1U);
}

TEST_F(AgentLauncherTests, AnAgentAnswersFromItsSessionByTheProgramThatItsMailNames) {
    program("claude",
            "thread=$(printf '%s\\n' \"$1\" | sed -n 's/^Reply with: tarvo-mesh-reply \\([0-9A-F-]*\\) "
            ".*/\\1/p')\n"
            "exec > $HOME/part 2>&1\n"
            "tarvo-mesh-reply nothing x > /dev/null; echo $?\n"
            "printf 'It is \"42\";\\n$HOME.\\n\\n' | tarvo-mesh-reply $thread -; echo $?\n"
            "tarvo-mesh-reply $thread again; echo $?\n"
            "TARVO_AGENT_HOME=/nowhere tarvo-mesh-reply $thread again > /dev/null 2>&1; echo $?\n"
            "mv $HOME/part $HOME/said; sleep 1000");
    home_->ask({.operation = "mesh.send", .agent = "Ada", .text = "What is it?"});
    ASSERT_TRUE(std::holds_alternative<Launched>(launch(0).outcome));
    ASSERT_TRUE(eventually([&] { return !file("said").empty(); }));
    const auto thread = home_->ask({.operation = "mesh.threads"}).at(0);
    const auto id = thread["id"].get<std::string>();
    const auto said = file("said");
    EXPECT_NE(said.find("\nThread " + id + " is answered and closed"), std::string::npos) << said;
    EXPECT_NE(said.find(")."
                        "\n0\ntarvo-mesh-reply: "),
              std::string::npos)
        << said;
    EXPECT_TRUE(said.ends_with("\n1\n3\n")) << said;
    EXPECT_EQ(thread["isOpen"], false);
    const auto mail = home_->ask({.operation = "mesh.mail", .agent = "person", .flag = true});
    ASSERT_EQ(mail.size(), 1U);
    EXPECT_EQ(mail[0]["text"], "It is \"42\";\n$HOME.");
    EXPECT_TRUE(home_->ask({.operation = "mesh.mail", .agent = "person"}).empty());
}

}  // namespace
}  // namespace tarvo
