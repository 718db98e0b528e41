#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

/// What a run of git came to. The bytes are as git wrote them.
struct GitInvocationResult {
    /// 128 and the signal's number for a run that a signal ended.
    std::int32_t exitCode = 0;
    std::string standardOutput{};
    std::string standardError{};

    /// The output without the white space around it.
    [[nodiscard]] std::string trimmedOutput() const;
    bool operator==(const GitInvocationResult&) const = default;
};

/// Why git did not do what it was asked.
struct GitError {
    /// git could not be started.
    struct LaunchFailed {
        std::string message{};
        bool operator==(const LaunchFailed&) const = default;
    };
    struct CommandFailed {
        std::vector<std::string> arguments{};
        GitInvocationResult result{};
        bool operator==(const CommandFailed&) const = default;
    };
    /// No working tree of a repository: nothing of git's, a bare repository, or the inside of a `.git`.
    struct NotARepository {
        std::filesystem::path path{};
        bool operator==(const NotARepository&) const = default;
    };
    /// Something stands at the path of the worktree to be made.
    struct WorktreeAlreadyExists {
        std::filesystem::path path{};
        bool operator==(const WorktreeAlreadyExists&) const = default;
    };
    /// git did not end in time, and was ended with all that it had started.
    struct TimedOut {
        std::vector<std::string> arguments{};
        std::chrono::milliseconds limit{};
        bool operator==(const TimedOut&) const = default;
    };
    /// git said more than is read. The beginning of an answer is not an answer.
    struct OutputTooLong {
        std::vector<std::string> arguments{};
        std::size_t limit = 0;
        bool operator==(const OutputTooLong&) const = default;
    };
    std::variant<LaunchFailed, CommandFailed, NotARepository, WorktreeAlreadyExists, TimedOut, OutputTooLong>
        reason;

    /// For a person or a model. What git said is in it, so it may have several lines.
    [[nodiscard]] std::string message() const;
    bool operator==(const GitError&) const = default;
};

}  // namespace tarvo
