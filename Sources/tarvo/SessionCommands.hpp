#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "TarvoHost/HostPaths.hpp"

/// The commands on what a running host shows: its window, and the terminals in it.
namespace tarvo::commands {

using CommandAction = std::function<int(const HostPaths&)>;

/// Adds `window` to the command line; `action` becomes what was asked for.
void addWindow(CLI::App& app, CommandAction& action);
/// Adds `attach`.
void addAttach(CLI::App& app, CommandAction& action);

/// Joins a session's terminal from this one until the person leaves, the session ends or the host goes. Ended
/// by a signal, it gives 128 and the signal's number.
int attach(const HostPaths& paths, const std::string& session);

}  // namespace tarvo::commands
