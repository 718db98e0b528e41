#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

struct MCPAgentLaunchRequest {
    UUID workspaceID;
    UUID agentID;
    /// Absolute, or starting with "~" for the user's home; absent for the agent's own default.
    std::optional<std::string> workingDirectory;
    AgentSurfaceProvenance provenance;

    bool operator==(const MCPAgentLaunchRequest&) const = default;
};

/// The terminal that an agent was started in.
struct MCPLaunchedAgentSession {
    /// Whether the agent's provider program was queued to run, or the terminal is all there is.
    enum class LaunchState { cliStarted, shellOnly };

    UUID sessionID;
    std::string title;
    UUID workspaceID;
    UUID agentID;
    std::string agentName;
    AgentSurfaceProvenance provenance;
    LaunchState launch = LaunchState::shellOnly;
    /// What was typed into the shell.
    std::optional<std::string> command;
    /// With `shellOnly`, why: a clause that ends with a full stop. Otherwise what else there is to know, in
    /// whole sentences.
    std::optional<std::string> detail;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPLaunchedAgentSession&) const = default;
};

template <>
inline constexpr auto wire<MCPLaunchedAgentSession::LaunchState> =
    words<MCPLaunchedAgentSession::LaunchState>(
        {{MCPLaunchedAgentSession::LaunchState::cliStarted, "cli_started"},
         {MCPLaunchedAgentSession::LaunchState::shellOnly, "shell_only"}});

struct MCPAgentLaunchOutcome {
    struct Launched {
        MCPLaunchedAgentSession session;
        bool operator==(const Launched&) const = default;
    };
    /// Another agent works in that very directory.
    struct DirectoryCollision {
        std::string directory;
        bool operator==(const DirectoryCollision&) const = default;
    };
    /// `reason` is a whole sentence.
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    struct AgentNotFound {
        bool operator==(const AgentNotFound&) const = default;
    };
    struct AgentNotInWorkspace {
        bool operator==(const AgentNotInWorkspace&) const = default;
    };
    std::variant<Launched, DirectoryCollision, Failed, AgentNotFound, AgentNotInWorkspace> outcome;

    bool operator==(const MCPAgentLaunchOutcome&) const = default;
};

struct MCPArrangeOperation {
    struct Grid {
        std::int64_t columns = 1;
        bool operator==(const Grid&) const = default;
    };
    struct Swap {
        UUID sessionID;
        UUID withSessionID;
        bool operator==(const Swap&) const = default;
    };
    struct Solo {
        UUID sessionID;
        bool operator==(const Solo&) const = default;
    };
    struct Restore {
        bool operator==(const Restore&) const = default;
    };
    std::variant<Grid, Swap, Solo, Restore> operation;

    bool operator==(const MCPArrangeOperation&) const = default;
};

struct MCPArrangeRequest {
    UUID workspaceID;
    MCPArrangeOperation operation;

    bool operator==(const MCPArrangeRequest&) const = default;
};

struct MCPArrangeOutcome {
    /// `description` tells in a sentence what the workspace looks like now.
    struct Arranged {
        std::string description;
        bool operator==(const Arranged&) const = default;
    };
    struct PaneNotFound {
        UUID id;
        bool operator==(const PaneNotFound&) const = default;
    };
    struct OutOfScope {
        UUID id;
        bool operator==(const OutOfScope&) const = default;
    };
    /// The workspace has no panes.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    /// It has panes, and no window has shown it yet.
    struct NotMeasured {
        bool operator==(const NotMeasured&) const = default;
    };
    std::variant<Arranged, PaneNotFound, OutOfScope, Empty, NotMeasured> outcome;

    bool operator==(const MCPArrangeOutcome&) const = default;
};

struct MCPSessionRetitleRequest {
    UUID workspaceID;
    UUID sessionID;
    std::string title;

    bool operator==(const MCPSessionRetitleRequest&) const = default;
};

struct MCPSessionRetitleOutcome {
    struct Retitled {
        std::string previous;
        std::string title;
        bool operator==(const Retitled&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    struct OutOfScope {
        bool operator==(const OutOfScope&) const = default;
    };
    std::variant<Retitled, NotFound, OutOfScope> outcome;

    bool operator==(const MCPSessionRetitleOutcome&) const = default;
};

struct MCPFocusRequest {
    UUID workspaceID;
    UUID targetID;

    bool operator==(const MCPFocusRequest&) const = default;
};

struct MCPFocusOutcome {
    struct Focused {
        std::string title;
        bool operator==(const Focused&) const = default;
    };
    /// Absent when the window shows no workspace.
    struct KeyWindowShowsAnotherWorkspace {
        std::optional<UUID> workspaceID;
        bool operator==(const KeyWindowShowsAnotherWorkspace&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    struct OutOfScope {
        bool operator==(const OutOfScope&) const = default;
    };
    /// No window is the one that the person looks at.
    struct NoKeyWindow {
        bool operator==(const NoKeyWindow&) const = default;
    };
    struct NotABrowserWindow {
        bool operator==(const NotABrowserWindow&) const = default;
    };
    std::variant<Focused, KeyWindowShowsAnotherWorkspace, NotFound, OutOfScope, NoKeyWindow,
                 NotABrowserWindow>
        outcome;

    bool operator==(const MCPFocusOutcome&) const = default;
};

}  // namespace tarvo
