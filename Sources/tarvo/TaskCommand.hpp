#pragma once

#include <functional>

#include "TarvoHost/HostPaths.hpp"

namespace CLI {
class App;
}

namespace tarvo::commands {

/// `tarvo task verify`: runs what proves a delegated task's success, has an independent reviewer look at the
/// end state, and judges the task by both. The task is a file with its envelope, or one of a running host.
void addTaskCommands(CLI::App& app, std::function<int(const HostPaths&)>& action);

}  // namespace tarvo::commands
