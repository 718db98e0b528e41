#include "TarvoHost/AgentLauncher.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "Platform/Files.hpp"

namespace tarvo {
namespace {

using LaunchOutcome = MCPAgentLaunchOutcome;
using Path = std::filesystem::path;

}  // namespace

class AgentLauncher::Reservation {
  public:
    Reservation(AgentLauncher& launcher, Binding binding)
        : launcher_(launcher), binding_(std::move(binding)), isHeld_(launcher.reserve(binding_)) {}
    ~Reservation() {
        if (!isHeld_) return;
        const std::lock_guard lock(launcher_.mutex_);
        auto& underWay = launcher_.underWay_;
        underWay.erase(std::find(underWay.begin(), underWay.end(), binding_));
    }
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;

    [[nodiscard]] bool isHeld() const { return isHeld_; }

  private:
    AgentLauncher& launcher_;
    const Binding binding_;
    const bool isHeld_;
};

AgentLauncher::AgentLauncher(Parts parts)
    : parts_(std::move(parts)), materializer_(ProjectMaterializer::Setup{.home = parts_.paths.home}) {}

bool AgentLauncher::reserve(const Binding& wanted) {
    const std::lock_guard lock(mutex_);
    const auto isTaken = [&](const UUID& agentID, const Path& directory) {
        return agentID != wanted.agentID && directory == wanted.directory;
    };
    for (const auto& binding : underWay_) {
        if (isTaken(binding.agentID, binding.directory)) return false;
    }
    // One that has come through is a pane before its reservation ends.
    for (const auto& pane : parts_.panes.panes()) {
        if (pane.kind == PaneKind::agent && pane.isRunning && isTaken(pane.agentID, pane.workingDirectory))
            return false;
    }
    underWay_.push_back(wanted);
    return true;
}

Result<Path, std::string> AgentLauncher::workingDirectory(const MCPAgentLaunchRequest& request,
                                                          const AgentRosterRecord& agent,
                                                          const Path& agentHome) const {
    auto text = request.workingDirectory ? *request.workingDirectory
                                         : agent.defaultWorkingDirectory.value_or(agentHome.native());
    if (text.find('\0') != std::string::npos)
        return failure(std::string("The working directory is not the name of a directory."));
    Path directory = text;
    if (text == "~" || text.starts_with("~/"))
        directory = parts_.paths.home / text.substr(std::min<std::size_t>(2, text.size()));
    if (!directory.is_absolute())
        return failure("The working directory " + text + " is not an absolute path.");
    std::error_code failed;
    const auto resolved = std::filesystem::canonical(directory, failed);
    if (failed)
        return failure("The working directory " + text + " cannot be used: " + failed.message() + ".");
    if (!directoryExists(resolved)) return failure("The working directory " + text + " is not a directory.");
    if (::access(resolved.c_str(), X_OK) != 0)
        return failure("The working directory " + text + " may not be entered.");
    return resolved;
}

Result<void, std::string> AgentLauncher::bringConfiguration(const Path& directory) {
    // A home, and what lies above it, is nobody's project: an agent works there with what it finds.
    if (materializer_.refusal(materializer_.projectRoot(directory))) return {};
    // Two at once on one project would not see each other's files.
    const std::lock_guard turn(materializing_);
    const auto outcomes = materializer_.materialize(directory);
    if (!outcomes)
        return failure("Its configuration could not be brought into " + directory.native() + ": " +
                       outcomes.error() + ".");
    std::string unwritten;
    for (const auto& outcome : *outcomes) {
        for (const auto& path : outcome.failed) {
            if (unwritten.find(path) == std::string::npos)
                unwritten += (unwritten.empty() ? "" : ", ") + path;
        }
    }
    if (unwritten.empty()) return {};
    return failure("Its configuration could not be brought into " + directory.native() +
                   "; these files could not be written: " + unwritten + ".");
}

MCPAgentLaunchOutcome AgentLauncher::launchAgent(const MCPAgentLaunchRequest& request) {
    const auto failed = [](std::string reason) {
        return LaunchOutcome{LaunchOutcome::Failed{std::move(reason)}};
    };
    const auto hold = parts_.directory.roster().hold(request.agentID);
    const auto agent = parts_.directory.agent(request.agentID);
    if (!hold || !agent) return {LaunchOutcome::AgentNotFound{}};
    const auto& pinned = agent->workspaceID;
    if (pinned && *pinned != request.workspaceID && parts_.directory.hasWorkspace(*pinned))
        return {LaunchOutcome::AgentNotInWorkspace{}};
    if (!parts_.directory.hasWorkspace(request.workspaceID))
        return failed("Your workspace does not exist any more.");
    if (agent->kind != AgentKind::ai) return failed(agent->name + " is a person, whom nobody can start.");
    const auto agentHome = parts_.directory.home(*agent);
    if (!agentHome) return failed(agent->name + " has no home directory of its own.");
    if (auto made = createDirectories(*agentHome, 0700); !made)
        return failed(agent->name +
                      "'s home could not be made: " + messageBelow(parts_.paths.state(), made.error()) + ".");
    const auto directory = workingDirectory(request, *agent, *agentHome);
    if (!directory) return failed(directory.error());
    const Reservation reservation(*this, {agent->id, *directory});
    if (!reservation.isHeld()) return {LaunchOutcome::DirectoryCollision{directory->native()}};
    return launchInto(*directory, request, *agent, *agentHome);
}

std::vector<UUID> AgentLauncher::handOver(const MeshDesk::Opening& opening, std::string_view providerID,
                                          MCPLaunchedAgentSession& session,
                                          std::vector<std::string>& environment) {
    // What the system takes as one entry of an environment, and as one argument.
    constexpr std::size_t maxEntryBytes = std::size_t{128} << 10;
    constexpr std::string_view variable = "TARVO_MESH_OPENING";
    if (opening.text.empty()) return {};
    const auto stays = [&](std::string_view why) {
        session.detail = fmt::format(
            "{} message(s) wait for {}, which {}: it reads them with agent_reply without arguments.",
            opening.messageIDs.size(), session.agentName, why);
        return std::vector<UUID>();
    };
    const auto argument = ProviderShelf::openingArgument(providerID);
    if (!argument) return stays("were not given to its program, since that takes no first words");
    if (variable.size() + 1 + opening.text.size() >= maxEntryBytes ||
        opening.text.find('\0') != std::string::npos)
        return stays("were not given to its program, since no program can be given them at its start");
    environment.push_back(fmt::format("{}={}", variable, opening.text));
    session.command =
        fmt::format("{} {}{}\"${}\"", *session.command, *argument, argument->empty() ? "" : " ", variable);
    return opening.messageIDs;
}

MCPAgentLaunchOutcome AgentLauncher::launchInto(const Path& directory, const MCPAgentLaunchRequest& request,
                                                const AgentRosterRecord& agent, const Path& agentHome) {
    if (auto provided = parts_.credentials.provide(agent.id, agentHome); !provided)
        return {LaunchOutcome::Failed{agent.name +
                                      "'s credentials could not be written: " + provided.error() + "."}};
    if (parts_.mesh != nullptr) {
        if (auto provided = parts_.mesh->provide(agent, agentHome); !provided)
            return {LaunchOutcome::Failed{
                agent.name + "'s token for the mesh could not be written: " + provided.error() + "."}};
    }
    if (auto brought = bringConfiguration(directory); !brought)
        return {LaunchOutcome::Failed{brought.error()}};
    MCPLaunchedAgentSession session;
    session.agentName = agent.name;
    std::vector<std::string> environment;
    std::vector<UUID> handedOver;
    std::unique_lock<std::mutex> turn;
    if (agent.defaultProviderID) {
        if (auto command = parts_.providers.launchCommand(*agent.defaultProviderID)) {
            session.command = *std::move(command);
            session.launch = MCPLaunchedAgentSession::LaunchState::cliStarted;
            if (parts_.mesh != nullptr) {
                turn = std::unique_lock(handingOver_);
                const auto opening = parts_.mesh->opening(agent.id);
                if (opening.text.empty()) turn.unlock();
                handedOver = handOver(opening, *agent.defaultProviderID, session, environment);
            }
        } else {
            session.detail = command.error();
        }
    }
    auto opened = parts_.panes.openTerminal({.workspaceID = request.workspaceID,
                                             .provenance = request.provenance,
                                             .agentID = agent.id,
                                             .wantedTitle = agent.name,
                                             .workingDirectory = directory,
                                             .isLaunch = true,
                                             .environment = std::move(environment)},
                                            session.command);
    if (!opened) return {LaunchOutcome::Failed{opened.error()}};
    if (parts_.mesh != nullptr) parts_.mesh->begun(agent.id, handedOver, request.provenance.agentID);
    session.sessionID = opened->id;
    session.title = std::move(opened->title);
    session.workspaceID = request.workspaceID;
    session.agentID = agent.id;
    session.provenance = request.provenance;
    return {LaunchOutcome::Launched{std::move(session)}};
}

}  // namespace tarvo
