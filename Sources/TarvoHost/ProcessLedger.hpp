#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "TarvoHost/ProcessTable.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// A process that the host started and must not leave behind.
struct StartedProcess {
    ProcessIdentity process;
    /// What it is for, for a person: "terminal session", "browser window".
    std::string purpose;
    std::string surfaceID;
    /// An entry of the environment, "NAME=value", that only it and what it starts have; empty when there is
    /// none. By it is found what outlives the process.
    std::string marker{};
    bool operator==(const StartedProcess&) const = default;
};

template <>
inline constexpr auto wire<StartedProcess> = record(required("process", &StartedProcess::process),
                                                    defaulted("purpose", &StartedProcess::purpose),
                                                    defaulted("surfaceID", &StartedProcess::surfaceID),
                                                    absentWhenEmpty("marker", &StartedProcess::marker));

/// The record on disk of what the host has running, so that a host that died is cleaned up after by the next
/// one: exactly those processes with what they started, told apart from newcomers under the same number.
class ProcessLedger {
  public:
    explicit ProcessLedger(std::filesystem::path path) : path_(std::move(path)) {}

    /// Ends what an earlier host recorded and left running, and starts an empty record; gives how many there
    /// were.
    Result<std::size_t, std::string> endLeftovers(Milliseconds now, HostNotices& notices);

    Result<void, std::string> add(StartedProcess started);
    void remove(const ProcessIdentity& process);
    [[nodiscard]] std::vector<StartedProcess> running();

  private:
    Result<void, std::string> save();

    const std::filesystem::path path_;
    std::mutex mutex_;
    std::vector<StartedProcess> started_;
};

}  // namespace tarvo
