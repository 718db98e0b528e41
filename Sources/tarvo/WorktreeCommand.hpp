#pragma once

#include <functional>

#include "TarvoHost/HostPaths.hpp"

namespace CLI {
class App;
}

namespace tarvo::commands {

/// `tarvo worktree ...`, the commands on the worktrees of the repository that one stands in. They work with
/// and without a host; one that runs is asked where its sessions are before anything is removed.
void addWorktreeCommands(CLI::App& app, std::function<int(const HostPaths&)>& action);

}  // namespace tarvo::commands
