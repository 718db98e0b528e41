#include "Worktrees/ProcessGitRunner.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "Platform/Environment.hpp"
#include "Platform/ExecutableSearch.hpp"
#include "Platform/RunProcess.hpp"

namespace tarvo {
namespace {

/// Whatever a repository's or a person's own settings say: nothing is hidden from a status, paths come as
/// they are, and a look starts no helper program.
constexpr std::pair<std::string_view, std::string_view> gitSettings[] = {
    {"status.showUntrackedFiles", "normal"},
    {"status.relativePaths", "false"},
    {"status.branch", "false"},
    {"status.showStash", "false"},
    {"diff.ignoreSubmodules", "none"},
    {"core.quotePath", "false"},
    {"core.fsmonitor", "false"},
    {"advice.detachedHead", "false"},
    {"color.ui", "false"},
    {"column.ui", "never"},
    {"submodule.recurse", "false"},
    {"worktree.guessRemote", "false"},
    {"checkout.guess", "false"},
    {"core.trustctime", "true"},
    {"core.checkStat", "default"},
};

bool isOursAlone(std::string_view entry) {
    const auto name = entry.substr(0, entry.find('='));
    return name.starts_with("GIT_") || name.starts_with("LC_") || name == "LANG" || name == "LANGUAGE" ||
           name == "SSH_ASKPASS" || name == "SSH_ASKPASS_REQUIRE";
}

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
    return entries;
}

}  // namespace

ProcessGitRunner::ProcessGitRunner(std::filesystem::path git, GitLimits limits)
    : gitPath(std::move(git)), limits_(limits) {}

std::filesystem::path ProcessGitRunner::resolveGitPath() {
    auto searchPath = environmentValue("PATH");
    if (!searchPath) searchPath = environmentValue("Path");
    const auto found = findExecutable("git", searchPath.value_or(""));
    return found ? *found : std::filesystem::path("git");
}

std::vector<std::string> ProcessGitRunner::environment(const std::vector<std::string>& ours) {
    std::vector<std::string> entries;
    std::remove_copy_if(ours.begin(), ours.end(), std::back_inserter(entries), isOursAlone);
    // An optional lock would let a look stand in the way of the agent's own git.
    for (const char* own : {"LC_ALL=C", "GIT_TERMINAL_PROMPT=0", "GIT_OPTIONAL_LOCKS=0", "GIT_ASKPASS=true",
                            "SSH_ASKPASS_REQUIRE=never", "GIT_PAGER=cat", "GIT_EDITOR=false"})
        entries.emplace_back(own);
    entries.push_back(fmt::format("GIT_CONFIG_COUNT={}", std::size(gitSettings)));
    for (std::size_t i = 0; i < std::size(gitSettings); ++i) {
        entries.push_back(fmt::format("GIT_CONFIG_KEY_{}={}", i, gitSettings[i].first));
        entries.push_back(fmt::format("GIT_CONFIG_VALUE_{}={}", i, gitSettings[i].second));
    }
    return entries;
}

std::chrono::milliseconds ProcessGitRunner::limitFor(const GitArguments& arguments) const {
    const auto word = [&](std::size_t index) {
        return index < arguments.size() ? std::string_view(arguments[index]) : std::string_view();
    };
    if (word(0) == "submodule" && word(1) == "update") return limits_.fetching;
    const bool changes =
        word(0) == "checkout" || word(0) == "branch" || (word(0) == "worktree" && word(1) != "list");
    return changes ? limits_.changing : limits_.reading;
}

Result<GitInvocationResult, GitError> ProcessGitRunner::run(const GitArguments& arguments,
                                                            const std::filesystem::path& workingDirectory) {
    RunProcessRequest request{.arguments = {gitPath.native()},
                              .environment = environment(ownEnvironment()),
                              .workingDirectory = workingDirectory,
                              .timeout = limitFor(arguments),
                              .maxStandardOutputBytes = limits_.outputBytes,
                              .maxStandardErrorBytes = limits_.outputBytes};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    const auto isNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (std::any_of(request.arguments.begin(), request.arguments.end(), isNul) ||
        isNul(workingDirectory.native()))
        return failure(GitError{GitError::LaunchFailed{"git takes no argument that holds a NUL byte."}});
    auto ended = runProcess(request);
    if (!ended) {
        return failure(GitError{GitError::LaunchFailed{
            fmt::format("git could not be run in {}: {}. It must be installed and found in PATH, and the "
                        "directory must exist.",
                        workingDirectory.native(), ended.error().message())}});
    }
    if (ended->timedOut) return failure(GitError{GitError::TimedOut{arguments, request.timeout}});
    if (ended->truncated) return failure(GitError{GitError::OutputTooLong{arguments, limits_.outputBytes}});
    const bool exited = ended->status.kind == ExitStatus::Kind::exited;
    return GitInvocationResult{
        static_cast<std::int32_t>(exited ? ended->status.number : 128 + ended->status.number),
        std::move(ended->standardOutput), std::move(ended->standardError)};
}

}  // namespace tarvo
