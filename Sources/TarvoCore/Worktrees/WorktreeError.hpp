#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Worktrees/GitError.hpp"

namespace tarvo {

/// Why an operation on worktrees did not do what it was asked.
struct WorktreeError {
    /// Refused before anything was done, in words.
    struct Refused {
        std::string message{};
        bool operator==(const Refused&) const = default;
    };
    std::variant<GitError, FileError, Refused> cause;
    /// A worktree that was made before the failure, and that stands.
    std::optional<std::filesystem::path> standing{};

    [[nodiscard]] std::string message() const;
    bool operator==(const WorktreeError&) const = default;
};

[[nodiscard]] inline auto worktreeRefusal(std::string message) {
    return tl::unexpected(WorktreeError{WorktreeError::Refused{std::move(message)}, std::nullopt});
}

}  // namespace tarvo
