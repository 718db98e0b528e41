#pragma once

#include <filesystem>

#include "MCP/TarvoPaths.hpp"

namespace tarvo {

/// Where the headless host keeps its state: all of it below the user's home, in the product's directory.
struct HostPaths {
    using Path = std::filesystem::path;
    Path home;

    [[nodiscard]] Path state() const { return TarvoPaths::productDirectory(home); }
    [[nodiscard]] Path lock() const { return state() / "host.lock"; }
    [[nodiscard]] Path operatorSocket() const { return state() / "operator.sock"; }
    [[nodiscard]] Path attachSocket() const { return state() / "attach.sock"; }
    [[nodiscard]] Path roster() const { return state() / "roster" / "agents.json"; }
    [[nodiscard]] Path agentHomes() const { return state() / "homes"; }
    [[nodiscard]] Path workspaces() const { return state() / "workspaces.json"; }
    [[nodiscard]] Path permissions() const { return state() / "permissions.json"; }
    [[nodiscard]] Path providers() const { return state() / "providers.json"; }
    [[nodiscard]] Path governor() const { return state() / "creation-governor.json"; }
    [[nodiscard]] Path planRuns() const { return state() / "plan-runs.json"; }
    [[nodiscard]] Path processes() const { return state() / "processes.json"; }
    [[nodiscard]] Path window() const { return state() / "window.json"; }
    [[nodiscard]] Path mesh() const { return state() / "mesh"; }
    [[nodiscard]] Path meshSettings() const { return mesh() / "settings.json"; }
    [[nodiscard]] Path meshChannels() const { return mesh() / "channels.json"; }
    [[nodiscard]] Path meshTasks() const { return mesh() / "tasks"; }
    [[nodiscard]] Path audit() const { return state() / "audit.jsonl"; }
    [[nodiscard]] Path bits() const { return state() / "bits"; }
    [[nodiscard]] Path canvases() const { return state() / "canvas"; }
    [[nodiscard]] Path browserProfiles() const { return state() / "browser-profiles"; }
};

}  // namespace tarvo
