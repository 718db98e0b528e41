#pragma once

#include <csignal>

namespace tarvo::commands {

/// Leaves SIGINT, SIGTERM and SIGHUP to whoever waits for them by the set that is given back. Before any
/// thread starts, so that all of them do.
[[nodiscard]] sigset_t blockEndingSignals();

}  // namespace tarvo::commands
