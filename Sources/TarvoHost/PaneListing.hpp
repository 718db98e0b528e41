#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "JSON/JSONCodec.hpp"
#include "TarvoHost/ProcessTable.hpp"

namespace tarvo {

/// What a pane is.
enum class PaneKind { shell, agent, note, canvasPreview, browser };

template <>
inline constexpr auto wire<PaneKind> = words<PaneKind>({{PaneKind::shell, "shell"},
                                                        {PaneKind::agent, "agent"},
                                                        {PaneKind::note, "note"},
                                                        {PaneKind::canvasPreview, "canvas preview"},
                                                        {PaneKind::browser, "browser"}});

/// A pane that is open in a workspace, of whatever kind.
struct OpenPane {
    UUID id;
    PaneKind kind = PaneKind::shell;
    std::string title;
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    /// The agent that it works for: the launched one, else its creator.
    UUID agentID;
    std::string agentName;
    /// Where the shell was started, links resolved; empty for a pane without one.
    std::filesystem::path workingDirectory{};
    /// Of the shell.
    std::optional<ProcessIdentity> process{};
    bool isRunning = false;

    [[nodiscard]] bool isTerminal() const { return kind == PaneKind::shell || kind == PaneKind::agent; }
    /// The word that sessions are listed by: "terminal", "bit", "canvasPreview" or "browser".
    [[nodiscard]] std::string sessionType() const;
    /// "running" or "exited"; "open" for a pane without a shell.
    [[nodiscard]] std::string status() const;
};

/// A pane as a person's list shows it.
struct PaneListing {
    std::string id;
    /// "terminal", "bit page" or "canvas preview".
    std::string kind;
    std::string title;
    UUID workspaceID;
    std::string createdBy;
    Milliseconds createdAtMS;
    bool isRunning = false;
    /// Where it was started; empty for a pane without a shell.
    std::string workingDirectory{};
    /// The agent that it works for.
    std::string agent{};
    std::string status{};
};

template <>
inline constexpr auto wire<PaneListing> =
    record(required("id", &PaneListing::id), required("kind", &PaneListing::kind),
           required("title", &PaneListing::title), required("workspaceID", &PaneListing::workspaceID),
           required("createdBy", &PaneListing::createdBy), required("createdAtMS", &PaneListing::createdAtMS),
           required("isRunning", &PaneListing::isRunning),
           absentWhenEmpty("workingDirectory", &PaneListing::workingDirectory),
           absentWhenEmpty("agent", &PaneListing::agent), absentWhenEmpty("status", &PaneListing::status));

}  // namespace tarvo
