#include "TarvoHost/MeshDesk.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "MCP/TarvoPaths.hpp"
#include "Mesh/A2AAgentCardFactory.hpp"
#include "Mesh/A2AAgentSkillCatalog.hpp"
#include "TarvoHost/AgentHomeFiles.hpp"
#include "Text/WhiteSpace.hpp"

// Who takes part in the mesh, and what the person sets for it. What they write is in MeshDeskMail.cpp, by
// the rules in MeshDeskRules.cpp; what they read in MeshDeskReading.cpp; the work that they hand on in
// MeshDeskTasks.cpp.
namespace tarvo {
namespace {

/// The content of `agent.local.json`. Members that others put there stay.
struct AgentCredentials {
    std::string agentToken;
    JSONObject others;
};

}  // namespace

template <>
inline constexpr auto wire<AgentCredentials> = record(rest(&AgentCredentials::others),
                                                      defaulted("agentToken", &AgentCredentials::agentToken));

namespace {

constexpr std::size_t maxCredentialBytes = std::size_t{64} << 10;
constexpr std::size_t maxChannelsBytes = std::size_t{16} << 20;

}  // namespace

Result<std::unique_ptr<MeshDesk>, std::string> MeshDesk::open(Parts parts, HostNotices& notices,
                                                              MeshLimits limits) {
    std::unique_ptr<MeshDesk> desk(new MeshDesk(std::move(parts), limits));
    if (auto loaded = desk->load(notices); !loaded) return failure(loaded.error());
    return desk;
}

Result<void, std::string> MeshDesk::load(HostNotices& notices) {
    const auto& paths = parts_.paths;
    if (auto made = createDirectories(paths.meshTasks(), 0700); !made) return failure(made.error().message());
    removeUnfinishedWrites(paths.mesh());
    removeUnfinishedWrites(paths.meshTasks());
    auto settings = loadState<MeshSettings>(paths.meshSettings(), parts_.clock.now(), notices);
    if (!settings) return failure(settings.error());
    if (*settings) settings_ = **std::move(settings);
    const auto text = readFile(paths.meshChannels(), maxChannelsBytes);
    if (text) {
        if (auto channels = MeshChannelsFile::parse(*text)) {
            channels_ = *std::move(channels);
        } else {
            channelsAreReadable_ = false;
            notices.push_back(paths.meshChannels().native() +
                              " cannot be understood and is left as it is: no channel is known, and none can "
                              "be made until it is repaired or moved away.");
        }
    } else if (text.error().code != ENOENT) {
        return failure(text.error().message());
    }
    if (auto kept = enrol(parts_.directory.agents()); !kept)
        notices.push_back("The handles of the mesh could not be kept: " + kept.error());
    return loadTasks(notices);
}

Result<void, std::string> MeshDesk::enrol(const std::vector<AgentRosterRecord>& agents) {
    auto known = settings_;
    for (const auto& agent : agents) {
        if (agent.kind != AgentKind::ai) continue;
        const auto handle = handleFor(agent);
        ledger_.issue(agent.id, handle);
        settings_.handleByAgent.insert_or_assign(agent.id.text(), handle);
    }
    if (settings_ == known) return {};
    return saveState(parts_.paths.meshSettings(), settings_);
}

MeshHandle MeshDesk::handleFor(const AgentRosterRecord& agent) const {
    const auto own = agent.id.text();
    const auto isFree = [&](const MeshHandle& handle) {
        return handle.rawValue() != personHandle && handle != MeshHandle::unknown() &&
               std::none_of(settings_.handleByAgent.begin(), settings_.handleByAgent.end(),
                            [&](const auto& held) { return held.second == handle && held.first != own; });
    };
    const auto held = settings_.handleByAgent.find(own);
    if (held != settings_.handleByAgent.end() && isFree(held->second)) return held->second;
    const auto plain = MeshHandle::normalising(agent.name);
    if (isFree(plain)) return plain;
    // The name says nothing, or another has it: the id makes the difference.
    const auto id = agent.id.lowerCaseText();
    const auto base = plain == MeshHandle::unknown() ? std::string("agent") : plain.rawValue();
    for (const std::size_t length : {4U, 8U, 36U}) {
        auto handle =
            MeshHandle::make(base.substr(0, MeshHandle::maxLength - length - 1) + "-" + id.substr(0, length));
        if (handle && isFree(*handle)) return *handle;
    }
    return MeshHandle::make(id).value_or(MeshHandle::unknown());
}

MeshHandle MeshDesk::handleOf(const UUID& id) const {
    if (id == personID) return *MeshHandle::make(personHandle);
    return ledger_.handle(id).value_or(MeshHandle::unknown());
}

std::optional<UUID> MeshDesk::whoIs(const MeshHandle& handle) const {
    if (handle.rawValue() == personHandle) return personID;
    return ledger_.agentID(handle);
}

Result<void, std::string> MeshDesk::provide(const AgentRosterRecord& agent,
                                            const std::filesystem::path& agentHome) {
    if (agent.kind != AgentKind::ai) return {};
    AgentCredentials credentials;
    const auto text = AgentHomeFiles::read(agentHome, &TarvoPaths::agentCredentialFile, maxCredentialBytes);
    if (text) {
        if (auto held = decodeJSON<AgentCredentials>(*text)) credentials = *std::move(held);
    }
    std::string token;
    {
        const std::lock_guard lock(mutex_);
        if (!ledger_.handle(agent.id)) {
            if (auto kept = enrol({agent}); !kept)
                parts_.troubles.add("The handle of " + agent.name + " could not be kept: " + kept.error());
        }
        const auto handle = handleOf(agent.id);
        auto held = std::optional(credentials.agentToken);
        const auto holder = ledger_.agentID(*held);
        // What another agent holds is that one's, wherever else it was written.
        if (!MeshCapabilityToken::isWellFormed(*held) || (holder && *holder != agent.id)) held.reset();
        token = ledger_.issue(agent.id, handle, held);
    }
    credentials.agentToken = token;
    return AgentHomeFiles::write(agentHome, &TarvoPaths::agentCredentialFile,
                                 encodeJSON(credentials, storedJSON) + "\n");
}

std::optional<UUID> MeshDesk::agent(std::string_view token) const {
    const std::lock_guard lock(mutex_);
    return ledger_.agentID(token);
}

std::optional<MeshHandle> MeshDesk::handle(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    if (agentID == personID) return handleOf(personID);
    return ledger_.handle(agentID);
}

std::optional<UUID> MeshDesk::agentID(const MeshHandle& handle) const {
    const std::lock_guard lock(mutex_);
    return whoIs(handle);
}

std::optional<A2AAgentCard> MeshDesk::card(const UUID& agentID, const std::string& baseURL) const {
    const auto agent = parts_.directory.agent(agentID);
    const auto handle = agent ? this->handle(agentID) : std::nullopt;
    if (!handle) return std::nullopt;
    return A2AAgentCardFactory::localCLIAgent(
        {.handle = *handle,
         .providerID = agent->defaultProviderID.value_or("unknown"),
         .agentID = agentID,
         .baseURL = baseURL,
         .extraSkills = A2AAgentSkillCatalog::personaSkills(agent->persona.role, agent->persona.focus,
                                                            agent->linkedSkillNames),
         .overrides = parts_.directory.capabilities(agentID)});
}

std::optional<MeshHandle> MeshDesk::zoneOf(const UUID& id) const {
    const auto zone = settings_.zoneByAgent.find(id.text());
    return zone != settings_.zoneByAgent.end() ? std::optional(zone->second) : std::nullopt;
}

bool MeshDesk::shareChannel(const UUID& a, const UUID& b) const {
    return std::any_of(channels_.begin(), channels_.end(), [&](const MeshChannel& channel) {
        const auto& members = channel.memberAgentIDs;
        return std::find(members.begin(), members.end(), a) != members.end() &&
               std::find(members.begin(), members.end(), b) != members.end();
    });
}

/// Agents of one workspace work for one purpose: they are a team. Beyond it, a channel makes one.
MeshCapabilityContext MeshDesk::reach(const UUID& from, const AgentRosterRecord& to) const {
    const auto sender = parts_.directory.agent(from);
    const bool isOneWorkspace =
        sender && (!sender->workspaceID || !to.workspaceID || *sender->workspaceID == *to.workspaceID);
    return {.isSameHost = true,
            .isRegisteredPeer = ledger_.handle(to.id).has_value(),
            .peerRuntimeSupportsMessaging = to.defaultProviderID || parts_.hasRunningSession(to.id),
            .hasDeliveryAdmission = from == personID || isOneWorkspace || shareChannel(from, to.id)};
}

MeshPeerListing MeshDesk::peer(const UUID& asking, const AgentRosterRecord& agent) const {
    MeshPeerListing listing{.agentID = agent.id,
                            .handle = handleOf(agent.id),
                            .name = agent.name,
                            .role = agent.persona.role,
                            .providerID = agent.defaultProviderID,
                            .isRunning = parts_.hasRunningSession(agent.id),
                            .waitingMail = static_cast<std::int64_t>(mailbox_.peek(agent.id).size())};
    const auto profile = MeshCapabilityTiering::profile(reach(asking, agent));
    if (asking != personID) listing.tier = profile.tier;
    const auto withheld = profile.withheld.find(MeshCapabilityTier::deliver);
    if (withheld != profile.withheld.end()) listing.unreachableBecause = displayText(withheld->second);
    listing.zone = zoneOf(agent.id);
    // Whom an agent does not hear is the person's to know.
    if (const auto muted = settings_.mutedByAgent.find(agent.id.text());
        asking == personID && muted != settings_.mutedByAgent.end()) {
        for (const auto& id : muted->second) {
            const auto sender = UUID::parse(id);
            const auto handle = sender ? ledger_.handle(*sender) : std::nullopt;
            if (handle) listing.muted.push_back(*handle);
        }
    }
    return listing;
}

std::vector<MeshPeerListing> MeshDesk::peers(const UUID& asking) const {
    const auto agents = parts_.directory.agents();
    const auto asker = parts_.directory.agent(asking);
    const std::lock_guard lock(mutex_);
    std::vector<MeshPeerListing> peers;
    for (const auto& agent : agents) {
        if (agent.id == asking || !ledger_.handle(agent.id)) continue;
        const bool isVisible = asking == personID || !agent.workspaceID || !asker || !asker->workspaceID ||
                               *agent.workspaceID == *asker->workspaceID || shareChannel(asking, agent.id);
        if (isVisible) peers.push_back(peer(asking, agent));
    }
    std::sort(peers.begin(), peers.end(), [](const auto& a, const auto& b) { return a.handle < b.handle; });
    return peers;
}

Result<MeshChannel, MeshRefusal> MeshDesk::invite(const Invitation& invitation) {
    constexpr std::size_t maxNameBytes = 80;
    constexpr std::size_t maxDescriptionBytes = 2000;
    const std::lock_guard lock(mutex_);
    if (!channelsAreReadable_)
        return failure(MeshRefusal::badMessage(
            "The file of channels cannot be read, so none can be changed. Tell the user: "
            "tarvo status names the file."));
    const auto name = std::string(trimmed(invitation.channel));
    const auto hasControls = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    };
    if (name.size() > maxNameBytes || hasControls(name))
        return failure(MeshRefusal::badMessage("A channel's name is one line of at most 80 bytes."));
    if (invitation.taskDescription && invitation.taskDescription->size() > maxDescriptionBytes)
        return failure(MeshRefusal::badMessage("A channel's task description has at most 2000 bytes."));
    const auto id = UUID::parse(name);
    auto changed = channels_;
    auto channel = std::find_if(changed.begin(), changed.end(), [&](const MeshChannel& candidate) {
        return id ? candidate.id == *id : candidate.name == name;
    });
    if (channel == changed.end()) {
        if (id) return failure(MeshRefusal::badMessage("There is no channel with that id."));
        if (changed.size() >= MeshChannelsFile::maxChannels)
            return failure(
                MeshRefusal::badMessage("There are as many channels as there can be. Use one that exists."));
        channel = changed.insert(changed.end(), MeshChannel{.id = UUID::random(),
                                                            .name = name,
                                                            .memberAgentIDs = {invitation.from},
                                                            .createdAt = parts_.clock.now()});
    }
    auto& members = channel->memberAgentIDs;
    const auto isMember = [&](const UUID& agent) {
        return std::find(members.begin(), members.end(), agent) != members.end();
    };
    if (!isMember(invitation.from))
        return failure(
            MeshRefusal::badMessage("You are not in that channel. Choose another name for a new one."));
    // Who was removed from this machine takes no place.
    std::erase_if(members, [&](const UUID& agent) { return !ledger_.handle(agent); });
    for (const auto& handle : invitation.members) {
        const auto agent = ledger_.agentID(handle);
        if (!agent)
            return failure(MeshRefusal::badMessage("There is no agent with the handle " + handle.rawValue() +
                                                   ". Call agent_list_peers to see those that there are."));
        if (!isMember(*agent)) members.push_back(*agent);
    }
    if (invitation.taskDescription) channel->taskDescription = invitation.taskDescription;
    if (const auto valid = channel->validate(); !valid) {
        switch (valid.error().kind) {
            case MeshChannel::ValidationError::Kind::emptyName:
                return failure(MeshRefusal::badMessage("A channel needs a name."));
            case MeshChannel::ValidationError::Kind::tooFewMembers:
                return failure(MeshRefusal::badMessage(fmt::format(
                    "A channel needs at least {} members, you among them; this one would have {}.",
                    MeshChannel::minMembers, valid.error().count)));
            case MeshChannel::ValidationError::Kind::tooManyMembers:
                return failure(MeshRefusal::badMessage(
                    fmt::format("A channel has at most {} members; this one would have {}. Nobody was added.",
                                MeshChannel::maxMembers, valid.error().count)));
        }
    }
    auto written =
        writeFileAtomically(parts_.paths.meshChannels(), MeshChannelsFile::serialize(changed), 0600);
    if (!written) {
        parts_.troubles.add("A channel could not be kept: " + written.error().message());
        return failure(
            MeshRefusal{A2AErrorCode::internalError,
                        "The channel could not be written down, so nobody was added. Tell the user: "
                        "tarvo status tells why."});
    }
    auto result = *channel;
    channels_ = std::move(changed);
    return result;
}

std::vector<MeshChannel> MeshDesk::channels(const UUID& asking) const {
    const std::lock_guard lock(mutex_);
    std::vector<MeshChannel> own;
    for (const auto& channel : channels_) {
        const auto& members = channel.memberAgentIDs;
        if (asking == personID || std::find(members.begin(), members.end(), asking) != members.end())
            own.push_back(channel);
    }
    return own;
}

MeshSettings MeshDesk::settings() const {
    const std::lock_guard lock(mutex_);
    return settings_;
}

Result<void, std::string> MeshDesk::replaceSettings(MeshSettings settings) {
    if (auto saved = saveState(parts_.paths.meshSettings(), settings); !saved) return saved;
    settings_ = std::move(settings);
    return {};
}

Result<void, std::string> MeshDesk::setStopped(bool stopped) {
    const std::lock_guard lock(mutex_);
    auto changed = settings_;
    changed.isStopped = stopped;
    return replaceSettings(std::move(changed));
}

Result<void, std::string> MeshDesk::setMuted(const UUID& agentID, const UUID& senderID, bool muted) {
    const std::lock_guard lock(mutex_);
    auto changed = settings_;
    const auto key = agentID.text();
    if (muted) {
        changed.mutedByAgent[key].insert(senderID.text());
    } else if (const auto found = changed.mutedByAgent.find(key); found != changed.mutedByAgent.end()) {
        found->second.erase(senderID.text());
        if (found->second.empty()) changed.mutedByAgent.erase(found);
    }
    return replaceSettings(std::move(changed));
}

Result<void, std::string> MeshDesk::setZone(const UUID& agentID, const std::optional<MeshHandle>& zone) {
    const std::lock_guard lock(mutex_);
    auto changed = settings_;
    if (zone) {
        changed.zoneByAgent[agentID.text()] = *zone;
    } else {
        changed.zoneByAgent.erase(agentID.text());
    }
    return replaceSettings(std::move(changed));
}

}  // namespace tarvo
