#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ChildProcess.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A program to be run to its end. The first three fields mean what they mean in `ChildProcessRequest`.
struct RunProcessRequest {
    std::vector<std::string> arguments{};
    std::optional<std::vector<std::string>> environment{};
    std::optional<std::filesystem::path> workingDirectory{};
    /// Written to its standard input, which then ends. A program that does not read it all is no failure.
    std::string standardInput{};
    std::chrono::milliseconds timeout{60'000};
    /// How long a program whose time is over may take to end itself before it is killed.
    std::chrono::milliseconds terminationGrace{500};
    std::size_t maxStandardOutputBytes = std::size_t{4} << 20;
    std::size_t maxStandardErrorBytes = std::size_t{1} << 20;
    /// A descriptor of the caller's; once it can be read, the time is over. -1 for none.
    int stopDescriptor = -1;
};

struct ProcessResult {
    ExitStatus status;
    std::string standardOutput;
    std::string standardError;
    /// The time was over, or it was to stop, and the program was ended with its whole group.
    bool timedOut = false;
    /// One of the outputs went beyond its limit; the rest of it was read and dropped.
    bool truncated = false;

    bool operator==(const ProcessResult&) const = default;
};

/// Runs a program in a session of its own, away from our terminal, and collects what it says. Should
/// something that it left in the background hold its outputs open, that is not waited for. The bytes are as
/// they came.
[[nodiscard]] Result<ProcessResult, ChildProcessError> runProcess(const RunProcessRequest& request);

}  // namespace tarvo
