#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// One process and no other: a number is given out again after its process has ended, so its start time and
/// the boot it counts from belong to it.
struct ProcessIdentity {
    std::int64_t pid = 0;
    /// Clock ticks between boot and the process's start.
    std::uint64_t startTicks = 0;
    std::string bootID;
    bool operator==(const ProcessIdentity&) const = default;

    /// The identity of what runs under this number now; nothing when nothing does.
    static std::optional<ProcessIdentity> of(pid_t pid);
    /// Whether that very process still runs (a zombie has ended).
    [[nodiscard]] bool isRunning() const;
};

template <>
inline constexpr auto wire<ProcessIdentity> = record(required("pid", &ProcessIdentity::pid),
                                                     required("startTicks", &ProcessIdentity::startTicks),
                                                     required("bootID", &ProcessIdentity::bootID));

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t session = 0;
    char state = '?';
    std::uint64_t startTicks = 0;
};

/// The processes of the machine at one moment, as /proc tells them.
class ProcessTable {
  public:
    static ProcessTable now();

    [[nodiscard]] const std::vector<ProcessEntry>& entries() const { return entries_; }
    /// That very process, when it still runs.
    [[nodiscard]] std::optional<ProcessEntry> find(const ProcessIdentity& identity) const;
    /// The running processes below this one in the tree of parents, not itself.
    [[nodiscard]] std::vector<ProcessEntry> descendants(pid_t root) const;

  private:
    std::vector<ProcessEntry> entries_;
};

/// Whether the process was started with this variable, "NAME=value", in its environment.
bool hasEnvironmentEntry(pid_t pid, std::string_view entry);

/// Ends the processes that `select` picks: hang-up and a request to terminate first, and after the grace a
/// kill, looked at anew each time, since they may start others. False when some still stood after all.
bool endProcesses(const std::function<std::vector<ProcessEntry>(const ProcessTable&)>& select,
                  std::chrono::milliseconds grace);

/// Reaps ended processes that were handed to us when their parents died; those of `ours` are left to their
/// owners.
void reapAdopted(const std::vector<pid_t>& ours);

}  // namespace tarvo
