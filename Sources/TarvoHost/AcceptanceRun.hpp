#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "Mesh/FreshContextVerifier.hpp"
#include "Mesh/TaskEnvelope.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "Worktrees/GitRunner.hpp"

namespace tarvo {

/// Runs what a task says proves its success, and writes down what came of it.
///
/// The command is whatever the task's giver wrote: whoever calls this has decided that it may run.
class AcceptanceRun {
  public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(10);
    /// Of what the command printed, so much of its beginning and its end is kept.
    static constexpr std::size_t keptFromBeginning = std::size_t{16} << 10;
    static constexpr std::size_t keptFromEnd = std::size_t{48} << 10;
    /// Of the diff, so much goes to the reviewer.
    static constexpr std::size_t maxDiffBytes = std::size_t{256} << 10;

    struct Request {
        const TaskEnvelope& envelope;
        /// Where the command runs.
        std::filesystem::path directory{};
        std::chrono::milliseconds timeout = defaultTimeout;
        /// Asked once the command has succeeded; without one there is no verdict.
        FreshContextVerifier* verifier = nullptr;
        /// Once it can be read, the command's time is over. -1 for none.
        int stopDescriptor = -1;
    };
    struct Outcome {
        TaskEnvelope::Evidence evidence{};
        /// How the command ended.
        ExitStatus status{};
        bool timedOut = false;
        /// Why the verifier that was asked gave no verdict.
        std::optional<std::string> verifierTrouble{};
    };

    AcceptanceRun(GitRunner& git, const Clock& clock) : git_(git), clock_(clock) {}

    /// The command is run by the shell, with all that it started ended when its time is over. The evidence
    /// says that it passed only for exit status 0 in time. Fails, with a sentence, when it cannot be run at
    /// all.
    [[nodiscard]] Result<Outcome, std::string> run(const Request& request) const;

    /// What a directory's repository holds beside the commit at which its branch left the main one, or beside
    /// its last commit: the changes, committed or not, and new files by name and with what is in them.
    /// A sentence in parentheses where there is nothing to show.
    [[nodiscard]] std::string diff(const std::filesystem::path& directory) const;

  private:
    GitRunner& git_;
    const Clock& clock_;
};

}  // namespace tarvo
