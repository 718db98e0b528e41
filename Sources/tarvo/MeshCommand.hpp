#pragma once

#include <functional>

#include "TarvoHost/HostPaths.hpp"

namespace CLI {
class App;
}

namespace tarvo::commands {

/// `tarvo mesh ...`, what a person sees of agents' mail and work and does to it on a running host.
void addMeshCommands(CLI::App& app, std::function<int(const HostPaths&)>& action);

/// `tarvo mail`: an agent's own mail inside its session, the person's view of all mail elsewhere.
void addMailCommand(CLI::App& app, std::function<int(const HostPaths&)>& action);

/// All mail that waits, or the agent's when one is named; or the person's own, which is taken.
int showMail(const HostPaths& paths, const std::string& agent, bool takes, bool json);

}  // namespace tarvo::commands
