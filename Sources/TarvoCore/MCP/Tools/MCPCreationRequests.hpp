#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

struct MCPCreateSessionRequest {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    /// Absent for an automatic one, here and below.
    std::optional<std::string> title;
    /// Absolute, or starting with "~" for the user's home; absent for the default.
    std::optional<std::string> workingDirectory;

    bool operator==(const MCPCreateSessionRequest&) const = default;
};

struct MCPOpenBrowserWindowRequest {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    std::optional<std::string> title;
    /// An http or https URL; absent for a blank window.
    std::optional<std::string> url;

    bool operator==(const MCPOpenBrowserWindowRequest&) const = default;
};

struct MCPCreateCanvasRequest {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    std::optional<std::string> title;
    /// Whether a read-only preview pane opens too.
    bool attachPreview = true;

    bool operator==(const MCPCreateCanvasRequest&) const = default;
};

struct MCPCreateBitRequest {
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    std::optional<std::string> title;
    /// Markdown.
    std::optional<std::string> text;

    bool operator==(const MCPCreateBitRequest&) const = default;
};

/// A pane or canvas that a creating tool answers with.
struct MCPCreatedSurface {
    std::string id;
    std::string title;
    UUID workspaceID;
    /// Absent for one that no agent made and that is reused.
    std::optional<AgentSurfaceProvenance> provenance;
    /// Stood there before the call.
    bool reused = false;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPCreatedSurface&) const = default;
};

struct MCPOpenedBrowserWindow {
    /// How far the browser engine in the window has come.
    enum class RuntimeState { running, starting, unavailable };

    UUID windowID;
    std::string title;
    UUID workspaceID;
    /// Absent for one that no agent opened and that is reused.
    std::optional<AgentSurfaceProvenance> provenance;
    RuntimeState runtime = RuntimeState::unavailable;
    std::optional<std::string> detail;

    [[nodiscard]] JSONObject wireForm() const;
    bool operator==(const MCPOpenedBrowserWindow&) const = default;
};

template <>
inline constexpr auto wire<MCPOpenedBrowserWindow::RuntimeState> =
    words<MCPOpenedBrowserWindow::RuntimeState>({{MCPOpenedBrowserWindow::RuntimeState::running, "running"},
                                                 {MCPOpenedBrowserWindow::RuntimeState::starting, "starting"},
                                                 {MCPOpenedBrowserWindow::RuntimeState::unavailable,
                                                  "unavailable"}});

/// A browser window that stands in the workspace.
struct MCPBrowserWindowCandidate {
    UUID windowID;
    /// Absent or empty while the window shows nothing.
    std::optional<std::string> url;

    bool operator==(const MCPBrowserWindowCandidate&) const = default;
};

struct MCPBrowserOpenTarget {
    struct Reuse {
        UUID windowID;
        bool operator==(const Reuse&) const = default;
    };
    struct Create {
        bool operator==(const Create&) const = default;
    };
    std::variant<Reuse, Create> target;

    bool operator==(const MCPBrowserOpenTarget&) const = default;
};

enum class MCPSurfaceCloseOutcome { closed, notFound, outOfScope };

}  // namespace tarvo
