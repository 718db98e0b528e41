#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "Worktrees/GitError.hpp"

namespace tarvo {

using GitArguments = std::vector<std::string>;

/// The program git. Implementations may be called from any thread, and a call lasts as long as git does.
class GitRunner {
  public:
    virtual ~GitRunner() = default;

    /// A non-zero exit code is an answer here. Fails when git could not be run to its end or its answer not
    /// be read whole.
    virtual Result<GitInvocationResult, GitError> run(const GitArguments& arguments,
                                                      const std::filesystem::path& workingDirectory) = 0;
    /// The same with `CommandFailed` for a non-zero exit code.
    Result<GitInvocationResult, GitError> runChecked(const GitArguments& arguments,
                                                     const std::filesystem::path& workingDirectory);
};

}  // namespace tarvo
