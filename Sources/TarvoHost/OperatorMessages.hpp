#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentAutonomyMode.hpp"
#include "Agents/CreationLimit.hpp"
#include "Agents/ToolPolicy.hpp"
#include "JSON/JSONCodec.hpp"
#include "MCP/Tools/MCPPlanRun.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "Mesh/A2ATaskRecord.hpp"
#include "TarvoHost/AgentChange.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/ApprovalDesk.hpp"
#include "TarvoHost/BrowserWindows.hpp"
#include "TarvoHost/CanvasShelf.hpp"
#include "TarvoHost/MeshListing.hpp"
#include "TarvoHost/SessionPanes.hpp"

/// What the operator's commands and a running host say to each other: one JSON object each way, over the
/// host's own socket.
namespace tarvo {

struct OperatorRequest {
    std::string operation;
    std::string id{};
    std::string tool{};
    /// A name or an id.
    std::string agent{};
    /// An id or a title, and a workspace's name or id where that does not tell.
    std::string canvas{};
    std::string workspace{};
    std::optional<CanvasRole> role{};
    bool flag = false;
    std::optional<ToolPolicy> policy{};
    std::uint64_t seen = 0;
    std::optional<CreatableResource> resource{};
    std::optional<CreationLimit> limit{};
    std::optional<AgentChange> change{};
    /// A name, an id or a handle.
    std::string sender{};
    std::string text{};
};

template <>
inline constexpr auto wire<OperatorRequest> = record(
    required("operation", &OperatorRequest::operation), absentWhenEmpty("id", &OperatorRequest::id),
    absentWhenEmpty("tool", &OperatorRequest::tool), absentWhenEmpty("agent", &OperatorRequest::agent),
    absentWhenEmpty("canvas", &OperatorRequest::canvas),
    absentWhenEmpty("workspace", &OperatorRequest::workspace),
    absentWhenEmpty("role", &OperatorRequest::role), defaulted("flag", &OperatorRequest::flag),
    absentWhenEmpty("policy", &OperatorRequest::policy), defaulted("seen", &OperatorRequest::seen),
    absentWhenEmpty("resource", &OperatorRequest::resource),
    absentWhenEmpty("limit", &OperatorRequest::limit), absentWhenEmpty("change", &OperatorRequest::change),
    absentWhenEmpty("sender", &OperatorRequest::sender), absentWhenEmpty("text", &OperatorRequest::text));

struct OperatorError {
    std::string error;
};
template <>
inline constexpr auto wire<OperatorError> = record(required("error", &OperatorError::error));

struct HostStatus {
    std::int64_t pid = 0;
    std::int64_t port = 0;
    std::string home;
    Milliseconds startedAtMS;
    std::vector<WorkspaceRecord> workspaces;
    std::int64_t agentCount = 0;
    std::vector<PaneListing> panes;
    std::vector<BrowserWindowListing> browserWindows;
    std::vector<CanvasListing> canvases;
    std::int64_t pendingApprovals = 0;
    std::int64_t openPlans = 0;
    /// What a person should know, oldest first.
    std::vector<std::string> notices;
};

template <>
inline constexpr auto wire<HostStatus> = record(
    required("pid", &HostStatus::pid), required("port", &HostStatus::port),
    required("home", &HostStatus::home), required("startedAtMS", &HostStatus::startedAtMS),
    required("workspaces", &HostStatus::workspaces), required("agentCount", &HostStatus::agentCount),
    required("panes", &HostStatus::panes), required("browserWindows", &HostStatus::browserWindows),
    required("canvases", &HostStatus::canvases), required("pendingApprovals", &HostStatus::pendingApprovals),
    required("openPlans", &HostStatus::openPlans), required("notices", &HostStatus::notices));

struct ApprovalList {
    std::uint64_t revision = 0;
    std::vector<ApprovalListing> approvals;
};
template <>
inline constexpr auto wire<ApprovalList> = record(required("revision", &ApprovalList::revision),
                                                  required("approvals", &ApprovalList::approvals));

/// What an operation did, a line each.
struct OperatorLines {
    std::vector<std::string> lines;
};
template <>
inline constexpr auto wire<OperatorLines> = record(required("lines", &OperatorLines::lines));

struct AgentListing {
    UUID id;
    std::string name;
    AgentAutonomyMode autonomyMode = AgentAutonomyMode::approval;
    std::optional<UUID> workspaceID;
    std::string home;
    std::vector<std::string> disabledTools;
};
template <>
inline constexpr auto wire<AgentListing> = record(required("id", &AgentListing::id),
                                                  required("name", &AgentListing::name),
                                                  required("autonomyMode", &AgentListing::autonomyMode),
                                                  absentWhenEmpty("workspaceID", &AgentListing::workspaceID),
                                                  absentWhenEmpty("home", &AgentListing::home),
                                                  defaulted("disabledTools", &AgentListing::disabledTools));

struct ToolListing {
    std::string name;
    MCPToolSideEffect sideEffects = MCPToolSideEffect::none;
    ToolPolicy policy = ToolPolicy::ask;
    /// The names of the agents for which the tool is off.
    std::vector<std::string> disabledFor;
};
template <>
inline constexpr auto wire<ToolListing> = record(required("name", &ToolListing::name),
                                                 required("sideEffects", &ToolListing::sideEffects),
                                                 required("policy", &ToolListing::policy),
                                                 defaulted("disabledFor", &ToolListing::disabledFor));

/// A change of a canvas that waits for someone to approve it.
struct CanvasProposalListing {
    std::string id;
    std::string operation;
    std::vector<std::string> targets;
    std::string proposedBy;
    std::string reason;
    /// The revision that it was made for.
    std::int64_t atRevision = 0;
    Milliseconds proposedAtMS;
};
template <>
inline constexpr auto wire<CanvasProposalListing> = record(
    required("id", &CanvasProposalListing::id), required("operation", &CanvasProposalListing::operation),
    required("targets", &CanvasProposalListing::targets),
    required("proposedBy", &CanvasProposalListing::proposedBy),
    required("reason", &CanvasProposalListing::reason),
    required("atRevision", &CanvasProposalListing::atRevision),
    required("proposedAtMS", &CanvasProposalListing::proposedAtMS));

/// One creation limit, and what each agent has used of it in its life.
struct LimitListing {
    CreatableResource resource = CreatableResource::session;
    CreationLimit limit;
    std::map<std::string, std::int64_t> createdByAgent;
};
template <>
inline constexpr auto wire<LimitListing> = record(required("resource", &LimitListing::resource),
                                                  required("limit", &LimitListing::limit),
                                                  defaulted("createdByAgent", &LimitListing::createdByAgent));

/// A task of the mesh, and where its acceptance is run unless another directory is named.
struct MeshTaskListing {
    UUID threadID{};
    MeshHandle senderHandle{};
    MeshHandle recipientHandle{};
    TaskEnvelope envelope{};
    std::vector<A2ATaskRecord::Transition> transitions{};
    std::string workingDirectory{};
};
template <>
inline constexpr auto wire<MeshTaskListing> = record(
    required("threadID", &MeshTaskListing::threadID),
    required("senderHandle", &MeshTaskListing::senderHandle),
    required("recipientHandle", &MeshTaskListing::recipientHandle),
    required("envelope", &MeshTaskListing::envelope), required("transitions", &MeshTaskListing::transitions),
    absentWhenEmpty("workingDirectory", &MeshTaskListing::workingDirectory));

/// What became of a task by its evidence.
struct MeshJudgement {
    enum class Decision { accepted, blocked, escalated };
    Decision decision = Decision::blocked;
    /// Why it was not accepted.
    std::string reason{};
    A2ATaskRecord record{};
};
template <>
inline constexpr auto wire<MeshJudgement::Decision> =
    words<MeshJudgement::Decision>({{MeshJudgement::Decision::accepted, "accepted"},
                                    {MeshJudgement::Decision::blocked, "blocked"},
                                    {MeshJudgement::Decision::escalated, "escalated"}});
template <>
inline constexpr auto wire<MeshJudgement> = record(required("decision", &MeshJudgement::decision),
                                                   absentWhenEmpty("reason", &MeshJudgement::reason),
                                                   required("record", &MeshJudgement::record));

struct MeshChannelListing {
    UUID id{};
    std::string name{};
    std::vector<MeshHandle> members{};
    std::optional<std::string> taskDescription{};
    MeshInstant createdAt{};
};
template <>
inline constexpr auto wire<MeshChannelListing> =
    record(required("id", &MeshChannelListing::id), required("name", &MeshChannelListing::name),
           defaulted("members", &MeshChannelListing::members),
           absentWhenEmpty("taskDescription", &MeshChannelListing::taskDescription),
           required("createdAt", &MeshChannelListing::createdAt));

}  // namespace tarvo
