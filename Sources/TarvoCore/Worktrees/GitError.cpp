#include "Worktrees/GitError.hpp"

#include <fmt/format.h>

#include "Platform/Result.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxToldBytes = 2000;

std::string commandLine(const std::vector<std::string>& arguments) {
    return fmt::format("git {}", fmt::join(arguments, " "));
}

}  // namespace

std::string GitInvocationResult::trimmedOutput() const {
    return std::string(trimmed(standardOutput));
}

std::string GitError::message() const {
    return std::visit(
        overloaded{
            [](const LaunchFailed& failed) { return failed.message; },
            [](const CommandFailed& failed) {
                auto said = trimmed(failed.result.standardError);
                if (said.empty()) said = trimmed(failed.result.standardOutput);
                return fmt::format("{} failed with exit code {}{}{}", commandLine(failed.arguments),
                                   failed.result.exitCode, said.empty() ? "." : ": ",
                                   repaired(cutToBytes(said, maxToldBytes)));
            },
            [](const NotARepository& failed) {
                return fmt::format("{} is not a working tree of a git repository.", failed.path.native());
            },
            [](const WorktreeAlreadyExists& failed) {
                return fmt::format("Something already stands at {}; a worktree needs a name of its own.",
                                   failed.path.native());
            },
            [](const TimedOut& failed) {
                return fmt::format("{} did not end within {} seconds and was ended.",
                                   commandLine(failed.arguments),
                                   std::chrono::duration_cast<std::chrono::seconds>(failed.limit).count());
            },
            [](const OutputTooLong& failed) {
                return fmt::format("{} said more than {} bytes, so its answer is not relied on.",
                                   commandLine(failed.arguments), failed.limit);
            },
        },
        reason);
}

}  // namespace tarvo
