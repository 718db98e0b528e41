#include "Worktrees/GitRunner.hpp"

namespace tarvo {

Result<GitInvocationResult, GitError> GitRunner::runChecked(const GitArguments& arguments,
                                                            const std::filesystem::path& workingDirectory) {
    auto result = run(arguments, workingDirectory);
    if (result && result->exitCode != 0)
        return failure(GitError{GitError::CommandFailed{arguments, *std::move(result)}});
    return result;
}

}  // namespace tarvo
