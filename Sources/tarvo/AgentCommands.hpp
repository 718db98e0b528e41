#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "TarvoHost/HostPaths.hpp"

namespace tarvo::commands {

/// What the command line chose, to be run once all of it is known.
using Action = std::function<int(const HostPaths&)>;

/// `tarvo agent ...`
void addAgent(CLI::App& app, Action& action);
/// `tarvo providers enable` and `disable`, below the command given.
void addProviderSwitches(CLI::App& providers, Action& action);

}  // namespace tarvo::commands
