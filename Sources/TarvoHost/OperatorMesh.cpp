#include "TarvoHost/OperatorMesh.hpp"

#include <fmt/format.h>

#include "TarvoHost/AgentNames.hpp"

namespace tarvo {
namespace {

OperatorMesh::Answer told(std::string line) {
    return encodeJSON(OperatorLines{{std::move(line)}});
}

Result<UUID, std::string> taskIDOf(const OperatorRequest& request) {
    auto id = UUID::parse(request.id);
    if (!id) id = A2ATaskRecord::taskID(request.id);
    if (!id) return failure(request.id + " is no task's id. tarvo mesh task lists those that there are.");
    return *id;
}

MeshJudgement judgementOf(const MeshDesk::Judged& judged) {
    using Decision = MeshJudgement::Decision;
    return std::visit(
        overloaded{[&](const AcceptanceGate::Accept&) {
                       return MeshJudgement{Decision::accepted, {}, judged.record};
                   },
                   [&](const AcceptanceGate::Block& block) {
                       return MeshJudgement{Decision::blocked, block.reason, judged.record};
                   },
                   [&](const AcceptanceGate::Escalate& escalate) {
                       return MeshJudgement{Decision::escalated, escalate.reason, judged.record};
                   }},
        judged.decision);
}

}  // namespace

bool OperatorMesh::showsCorrespondence(std::string_view operation) {
    return operation == "mesh.mail" || operation == "mesh.tasks" || operation == "mesh.task";
}

OperatorMesh::Answer OperatorMesh::run(const OperatorRequest& request) {
    const auto& operation = request.operation;
    if (operation == "mesh.peers") return encodeJSON(mesh_.peers(MeshDesk::personID));
    if (operation == "mesh.threads") return encodeJSON(mesh_.threads());
    if (operation == "mesh.channels") return encodeJSON(channels());
    if (operation == "mesh.mail") return mail(request);
    if (operation == "mesh.tasks") {
        std::vector<MeshTaskListing> tasks;
        for (const auto& record : mesh_.tasks()) tasks.push_back(listed(record));
        return encodeJSON(tasks);
    }
    if (operation == "mesh.task" || operation == "mesh.cancel") return task(request);
    if (operation == "mesh.judge") return judge(request);
    if (operation == "mesh.send") return send(request);
    if (operation == "mesh.stop" || operation == "mesh.resume") return setStopped(operation == "mesh.stop");
    if (operation == "mesh.mute" || operation == "mesh.unmute")
        return setMuted(request, operation == "mesh.mute");
    if (operation == "mesh.zone") return setZone(request);
    return failure("This host does not know the operation " + operation + ".");
}

Result<OperatorMesh::Peer, std::string> OperatorMesh::peer(const std::string& named) const {
    // Whatever an agent calls itself.
    if (named == MeshDesk::personHandle)
        return Peer{MeshDesk::personID, *MeshHandle::make(MeshDesk::personHandle), "you"};
    const auto agents = directory_.agents();
    auto found = AgentNames::find(agents, named);
    if (!found) {
        // A handle tells apart even those that have one name.
        const auto handle = MeshHandle::make(named);
        const auto id = handle ? mesh_.agentID(*handle) : std::nullopt;
        const auto agent = id ? directory_.agent(*id) : std::nullopt;
        if (!agent) return failure(found.error() + " tarvo mesh peers shows all, with their handles.");
        found = *agent;
    }
    const auto handle = mesh_.handle(found->id);
    if (!handle) return failure(found->name + " takes no part in the mesh.");
    return Peer{found->id, *handle, found->name};
}

MeshTaskListing OperatorMesh::listed(const A2ATaskRecord& record) const {
    const auto directory = mesh_.workingDirectory(record);
    return {record.threadID, record.senderHandle, record.recipientHandle,
            record.envelope, record.transitions,  directory ? directory->native() : ""};
}

std::vector<MeshChannelListing> OperatorMesh::channels() const {
    std::vector<MeshChannelListing> listings;
    for (auto& channel : mesh_.channels(MeshDesk::personID)) {
        auto& listing = listings.emplace_back(MeshChannelListing{channel.id,
                                                                 std::move(channel.name),
                                                                 {},
                                                                 std::move(channel.taskDescription),
                                                                 {channel.createdAt}});
        for (const auto& member : channel.memberAgentIDs)
            listing.members.push_back(mesh_.handle(member).value_or(MeshHandle::unknown()));
    }
    return listings;
}

OperatorMesh::Answer OperatorMesh::mail(const OperatorRequest& request) {
    std::optional<UUID> reader;
    if (!request.agent.empty()) {
        const auto meant = peer(request.agent);
        if (!meant) return failure(meant.error());
        reader = meant->id;
    }
    if (!request.flag) return encodeJSON(mesh_.mail(reader));
    if (reader && *reader != MeshDesk::personID)
        return failure("Only your own mail is taken; what waits for an agent is the agent's to take.");
    return encodeJSON(mesh_.takePersonMail());
}

OperatorMesh::Answer OperatorMesh::task(const OperatorRequest& request) {
    const auto id = taskIDOf(request);
    if (!id) return failure(id.error());
    const auto record = request.operation == "mesh.cancel" ? mesh_.cancel(MeshDesk::personID, *id)
                                                           : mesh_.task(MeshDesk::personID, *id);
    if (!record) return failure(record.error().message);
    return encodeJSON(listed(*record));
}

OperatorMesh::Answer OperatorMesh::judge(const OperatorRequest& request) {
    const auto id = taskIDOf(request);
    if (!id) return failure(id.error());
    const auto evidence = decodeJSON<TaskEnvelope::Evidence>(request.text);
    if (!evidence) return failure("The evidence was not understood: " + evidence.error().message());
    const auto judged = mesh_.judge(*id, *evidence);
    if (!judged) return failure(judged.error().message);
    return encodeJSON(judgementOf(*judged));
}

OperatorMesh::Answer OperatorMesh::send(const OperatorRequest& request) {
    const auto meant = peer(request.agent);
    if (!meant) return failure(meant.error());
    if (meant->id == MeshDesk::personID) return failure("That is you. Name an agent.");
    const auto talk = mesh_.talk(meant->handle, request.text);
    if (const auto refused = talk.outcome.refusalText())
        return failure(talk.rule.empty() ? std::string(*refused) : talk.rule);
    return told(
        fmt::format("It waits for {} (tarvo mesh mail {}), which is given it when it looks, or when it "
                    "is started. Its answer comes to you: tarvo mesh mail person.",
                    meant->name, meant->handle.rawValue()));
}

OperatorMesh::Answer OperatorMesh::setStopped(bool stops) {
    const bool wasStopped = mesh_.settings().isStopped;
    if (auto set = mesh_.setStopped(stops); !set) return failure(set.error());
    if (wasStopped == stops)
        return told(stops ? "Agents' conversations are stopped already."
                          : "Agents' conversations go on already.");
    return told(
        stops ? "Agents' conversations are stopped: nothing is sent until tarvo mesh resume. What waits "
                "goes on waiting."
              : "Agents' conversations go on.");
}

OperatorMesh::Answer OperatorMesh::setMuted(const OperatorRequest& request, bool mutes) {
    const auto meant = peer(request.agent);
    if (!meant) return failure(meant.error());
    const auto sender = peer(request.sender);
    if (!sender) return failure(sender.error());
    if (meant->id == sender->id) return failure("Nobody writes to themselves; name two agents.");
    if (meant->id == MeshDesk::personID || sender->id == MeshDesk::personID)
        return failure("Only agents are muted, and for agents. Name two agents.");
    if (auto set = mesh_.setMuted(meant->id, sender->id, mutes); !set) return failure(set.error());
    if (mutes)
        return told(fmt::format("{} does not hear {} any more. What waits already stays.", meant->name,
                                sender->name));
    return told(fmt::format("{} hears {}.", meant->name, sender->name));
}

OperatorMesh::Answer OperatorMesh::setZone(const OperatorRequest& request) {
    const auto meant = peer(request.agent);
    if (!meant) return failure(meant.error());
    if (meant->id == MeshDesk::personID) return failure("You stand in no zone. Name an agent.");
    std::optional<MeshHandle> zone;
    if (!request.text.empty()) {
        zone = MeshHandle::make(request.text);
        if (!zone)
            return failure(
                "A zone is named by 1 to 48 lower-case letters, digits, \"-\" and \"_\", the first a letter "
                "or a "
                "digit.");
    }
    if (auto set = mesh_.setZone(meant->id, zone); !set) return failure(set.error());
    return told(zone ? fmt::format("{} is in zone {}.", meant->name, zone->rawValue())
                     : fmt::format("{} is in no zone.", meant->name));
}

}  // namespace tarvo
