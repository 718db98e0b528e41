#include "Worktrees/WorktreeService.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "Platform/RootDirectory.hpp"
#include "Platform/StandardPath.hpp"
#include "Text/WhiteSpace.hpp"
#include "Worktrees/GitPaths.hpp"
#include "Worktrees/WorktreeListParser.hpp"

namespace tarvo {
namespace {

/// Its branch, with what git puts before and behind it for a while, is a file's name too.
constexpr std::size_t maxNameBytes = 200;
constexpr std::size_t maxIgnoreFileBytes = std::size_t{4} << 20;

template <class Reason>
auto gitFailure(Reason reason) {
    return failure(WorktreeError{GitError{std::move(reason)}, std::nullopt});
}

auto fileFault(FileError error) {
    return failure(WorktreeError{std::move(error), std::nullopt});
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

/// A name that git would take for an option is none that is used.
bool isPlainName(std::string_view name) {
    return !name.empty() && name.front() != '-';
}

bool standsAt(const std::filesystem::path& path) {
    return kindAt(path) != std::filesystem::file_type::not_found;
}

std::optional<std::int64_t> countIn(std::string_view text) {
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return count;
}

}  // namespace

std::string WorktreeService::slug(std::string_view name) {
    constexpr std::string_view kept = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
    std::string slug;
    // A character of several bytes is one dash.
    for (const char c : name) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        slug += kept.find(c) != std::string_view::npos ? c : '-';
    }
    const auto first = slug.find_first_not_of('-');
    if (first == std::string::npos) return {};
    return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

auto WorktreeService::git(const GitArguments& arguments, const Path& in) const
    -> Outcome<GitInvocationResult> {
    auto result = runner_->runChecked(arguments, in);
    if (!result) return failure(WorktreeError{std::move(result).error(), std::nullopt});
    return *std::move(result);
}

auto WorktreeService::requireRepository(const Path& in) const -> Outcome<void> {
    if (!directoryExists(in)) return gitFailure(GitError::NotARepository{in});
    const auto answer = runner_->run({"rev-parse", "--is-inside-work-tree"}, in);
    if (!answer) return failure(WorktreeError{answer.error(), std::nullopt});
    if (answer->exitCode != 0 || answer->trimmedOutput() != "true")
        return gitFailure(GitError::NotARepository{in});
    return {};
}

auto WorktreeService::ensureWorktreesDirectoryIgnored(const Path& in) const -> Outcome<void> {
    const auto root = RootDirectory::open(in);
    if (!root) return fileFault(root.error());
    const Path name(".gitignore");
    const auto seen = root->look(name);
    if (!seen) return fileFault(seen.error());
    std::string text;
    if (seen->kind != RootDirectory::Kind::missing) {
        // git does not follow a link of this name either.
        auto bytes = root->read(name, maxIgnoreFileBytes);
        if (!bytes) return fileFault(bytes.error());
        text = *std::move(bytes);
    }
    const auto line = configuration_.relativeWorktreesDirectory + "/";
    const auto lines = linesOf(text);
    if (std::any_of(lines.begin(), lines.end(), [&](std::string_view each) { return trimmed(each) == line; }))
        return {};
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    text += "\n# TARVO parallel-agent worktrees\n" + line + "\n";
    if (auto written = root->write(name, text, 0644, *seen); !written) return fileFault(written.error());
    return {};
}

auto WorktreeService::includeMatcher(const Path& in) const -> Outcome<WorktreeIncludeMatcher> {
    const auto root = RootDirectory::open(in);
    if (!root) return fileFault(root.error());
    const auto text = root->read(configuration_.includeFileRelativePath, WorktreeIncludeMatcher::maxBytes);
    if (!text) {
        if (text.error().code == ENOENT) return WorktreeIncludeMatcher();
        return fileFault(text.error());
    }
    auto matcher = WorktreeIncludeMatcher::parse(*text);
    if (!matcher) {
        return worktreeRefusal(fmt::format("The include file {} cannot be used: {}. Nothing was made.",
                                           configuration_.includeFileRelativePath, matcher.error()));
    }
    return *std::move(matcher);
}

auto WorktreeService::create(std::string_view name, const Path& in) const -> Outcome<WorktreeCreation> {
    if (auto repository = requireRepository(in); !repository) return failure(repository.error());
    const auto part = slug(name);
    if (part.empty()) return worktreeRefusal("empty worktree name");
    const auto lower = [](std::string text) {
        for (auto& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    if (part.size() > maxNameBytes)
        return worktreeRefusal(fmt::format("A worktree's name has at most {} characters.", maxNameBytes));
    // The others are no names of branches.
    if (part == "." || lower(part) == ".git" || part.ends_with('.') || part.ends_with(".lock") ||
        part.find("..") != std::string::npos)
        return worktreeRefusal(fmt::format("\"{}\" cannot be the name of a worktree.", part));

    const auto repository = resolvedPath(in);
    const auto directory = repository / configuration_.relativeWorktreesDirectory;
    if (!liesWithin(resolvedPath(directory), repository)) {
        return worktreeRefusal(
            fmt::format("{} leads out of the repository by a link, so no worktree is made "
                        "in it.",
                        directory.native()));
    }
    const auto target = directory / part;
    if (standsAt(target)) return gitFailure(GitError::WorktreeAlreadyExists{target});
    const auto matcher = includeMatcher(repository);
    if (!matcher) return failure(matcher.error());
    if (auto ignored = ensureWorktreesDirectoryIgnored(repository); !ignored) return failure(ignored.error());
    auto base = resolveBaseRef(repository);
    if (!base) return failure(base.error());

    const auto standing = [&](WorktreeError error) {
        if (directoryExists(target)) error.standing = target;
        return failure(std::move(error));
    };
    const auto added =
        git({"worktree", "add", "-b", configuration_.branchPrefix + part, target.native(), base->ref},
            repository);
    if (!added) return standing(added.error());
    WorktreeCreation creation{.base = *std::move(base)};
    if (!matcher->rules.empty()) {
        auto files = WorktreeIncludedFiles(*runner_, repository, configuration_.relativeWorktreesDirectory)
                         .copy(*matcher, target);
        if (!files) return standing(files.error());
        creation.files = *std::move(files);
    }
    if (configuration_.initializeSubmodules) {
        const auto updated = git({"submodule", "update", "--init", "--recursive"}, target);
        if (!updated) return standing(updated.error());
    }
    const auto worktrees = list(repository);
    if (!worktrees) return standing(worktrees.error());
    creation.worktree = {.path = target, .branch = configuration_.branchPrefix + part};
    for (const auto& worktree : *worktrees) {
        if (resolvedPath(worktree.path) == resolvedPath(target)) creation.worktree = worktree;
    }
    emit({WorktreeEvent::Created{creation.worktree}});
    return creation;
}

auto WorktreeService::list(const Path& in) const -> Outcome<std::vector<WorktreeRef>> {
    const auto output = git({"worktree", "list", "--porcelain"}, in);
    if (!output) return failure(output.error());
    return WorktreeListParser::parse(output->standardOutput);
}

auto WorktreeService::linkedWorktree(const Path& worktreePath, const Path& in) const -> Outcome<WorktreeRef> {
    const auto worktrees = list(in);
    if (!worktrees) return failure(worktrees.error());
    const auto wanted = resolvedPath(worktreePath);
    for (const auto& worktree : *worktrees) {
        if (resolvedPath(worktree.path) != wanted) continue;
        if (&worktree == &worktrees->front() || worktree.isBare) {
            return worktreeRefusal(
                fmt::format("{} is the repository's main checkout, which is never removed "
                            "or locked.",
                            worktreePath.native()));
        }
        return worktree;
    }
    return worktreeRefusal(
        fmt::format("{} is no worktree of the repository at {}.", worktreePath.native(), in.native()));
}

auto WorktreeService::lock(const Path& worktreePath, const std::optional<std::string>& reason,
                           const Path& in) const -> Outcome<void> {
    const auto worktree = linkedWorktree(worktreePath, in);
    if (!worktree) return failure(worktree.error());
    GitArguments arguments{"worktree", "lock", worktree->path.native()};
    if (reason) arguments.insert(arguments.end(), {"--reason", *reason});
    if (auto locked = git(arguments, in); !locked) return failure(locked.error());
    return {};
}

auto WorktreeService::unlock(const Path& worktreePath, const Path& in) const -> Outcome<void> {
    const auto worktree = linkedWorktree(worktreePath, in);
    if (!worktree) return failure(worktree.error());
    if (auto unlocked = git({"worktree", "unlock", worktree->path.native()}, in); !unlocked)
        return failure(unlocked.error());
    return {};
}

auto WorktreeService::remove(const Path& worktreePath, bool force, const Path& in) const -> Outcome<void> {
    const auto worktree = linkedWorktree(worktreePath, in);
    if (!worktree) return failure(worktree.error());
    return removeListed(*worktree, force, in);
}

auto WorktreeService::removeListed(const WorktreeRef& worktree, bool force, const Path& in) const
    -> Outcome<void> {
    GitArguments arguments{"worktree", "remove"};
    if (force) arguments.emplace_back("--force");
    arguments.push_back(worktree.path.native());
    if (auto removed = git(arguments, in); !removed) return failure(removed.error());
    emit({WorktreeEvent::Removed{worktree.path}});
    return {};
}

auto WorktreeService::prune(const Path& in, bool dryRun) const -> Outcome<std::vector<std::string>> {
    GitArguments arguments{"worktree", "prune", "--verbose"};
    if (dryRun) arguments.emplace_back("--dry-run");
    const auto output = git(arguments, in);
    if (!output) return failure(output.error());
    std::vector<std::string> told;
    for (const auto& stream : {output->standardOutput, output->standardError}) {
        for (const auto line : linesOf(stream)) told.emplace_back(line);
    }
    return told;
}

auto WorktreeService::resolveBaseRef(const Path& in) const -> Outcome<WorktreeBaseResolution> {
    if (configuration_.baseRef == WorktreeBaseRef::fresh) {
        const auto remote =
            runner_->run({"rev-parse", "--verify", "--quiet", "refs/remotes/origin/HEAD"}, in);
        if (!remote) return failure(WorktreeError{remote.error(), std::nullopt});
        if (remote->exitCode == 0)
            return WorktreeBaseResolution{"origin/HEAD", WorktreeBaseSource::remoteDefault};
    }
    return localBase(in);
}

auto WorktreeService::localBase(const Path& in) const -> Outcome<WorktreeBaseResolution> {
    const auto name = runner_->run({"symbolic-ref", "--short", "HEAD"}, in);
    if (!name) return failure(WorktreeError{name.error(), std::nullopt});
    if (name->exitCode == 0 && isPlainName(name->trimmedOutput()))
        return WorktreeBaseResolution{name->trimmedOutput(), WorktreeBaseSource::localBranch};
    const auto commit = git({"rev-parse", "HEAD"}, in);
    if (!commit) return failure(commit.error());
    return WorktreeBaseResolution{commit->trimmedOutput(), WorktreeBaseSource::localCommit};
}

WorktreeLaunchTarget WorktreeService::launchTarget(const WorktreeRef& worktree, const Path& in) {
    return {in, worktree.path, worktree.branch};
}

auto WorktreeService::pinSubmodule(const std::string& path, const std::string& toRef,
                                   const Path& inWorktree) const -> Outcome<void> {
    const auto submodule = resolvedPath(inWorktree / path);
    const auto worktree = resolvedPath(inWorktree);
    if (path.empty() || submodule == worktree || !liesWithin(submodule, worktree))
        return worktreeRefusal(fmt::format("\"{}\" does not lie in the worktree.", path));
    if (!isPlainName(toRef)) return worktreeRefusal(fmt::format("\"{}\" is no name of a commit.", toRef));
    // In a directory that is not a checkout of its own, git would work on the repository around it.
    if (!standsAt(submodule / ".git"))
        return worktreeRefusal(fmt::format("No submodule is checked out at \"{}\".", path));
    // A name that is no commit may be a file's, which a checkout would overwrite.
    const auto commit = runner_->run({"rev-parse", "--verify", "--quiet", toRef + "^{commit}"}, submodule);
    if (!commit) return failure(WorktreeError{commit.error(), std::nullopt});
    if (commit->exitCode != 0)
        return worktreeRefusal(fmt::format("The submodule \"{}\" has no commit \"{}\".", path, toRef));
    if (auto done = git({"checkout", toRef}, submodule); !done) return failure(done.error());
    return {};
}

auto WorktreeService::submoduleBranches(const Path& inWorktree) const
    -> Outcome<std::vector<WorktreeSubmoduleBranch>> {
    const auto output = git({"submodule", "--quiet", "foreach",
                             "printf '%s\\t%s\\n' \"$displaypath\" \"$(git rev-parse --abbrev-ref HEAD)\""},
                            inWorktree);
    if (!output) return failure(output.error());
    std::vector<WorktreeSubmoduleBranch> branches;
    for (const auto line : linesOf(output->standardOutput)) {
        const auto tab = line.rfind('\t');
        if (tab == std::string_view::npos) continue;
        branches.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return branches;
}

auto WorktreeService::cleanliness(const Path& of, const std::string& baseRef) const
    -> Outcome<WorktreeCleanliness> {
    const auto status = git({"status", "--porcelain"}, of);
    if (!status) return failure(status.error());
    WorktreeCleanliness cleanliness;
    for (const auto line : linesOf(status->standardOutput)) {
        (line.starts_with("??") ? cleanliness.hasUntrackedFiles : cleanliness.hasUncommittedChanges) = true;
    }
    const auto count = runner_->run({"rev-list", "--count", baseRef + "..HEAD"}, of);
    if (count && count->exitCode == 0) cleanliness.commitsAhead = countIn(count->trimmedOutput());
    return cleanliness;
}

auto WorktreeService::losses(const WorktreeRef& worktree, const std::string& baseRef) const
    -> Outcome<WorktreeLosses> {
    auto found = WorktreeLosses::survey(*runner_, worktree, baseRef);
    if (!found) return failure(WorktreeError{std::move(found).error(), std::nullopt});
    return *std::move(found);
}

auto WorktreeService::statusReports(const Path& in) const -> Outcome<std::vector<WorktreeStatusReport>> {
    const auto base = resolveBaseRef(in);
    if (!base) return failure(base.error());
    auto worktrees = list(in);
    if (!worktrees) return failure(worktrees.error());
    std::vector<WorktreeStatusReport> reports;
    for (auto& worktree : *worktrees) {
        if (worktree.isBare || !directoryExists(worktree.path)) continue;
        const auto counts =
            runner_->run({"rev-list", "--left-right", "--count", base->ref + "...HEAD"}, worktree.path);
        WorktreeStatusReport report{.worktree = std::move(worktree), .baseRef = base->ref};
        if (counts && counts->exitCode == 0) {
            // "BEHIND<tab>AHEAD"
            const auto words = splitAtWhiteSpace(counts->standardOutput);
            if (words.size() == 2) {
                report.behind = countIn(words[0]);
                report.ahead = countIn(words[1]);
            }
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

void WorktreeService::emit(WorktreeEvent event) const {
    if (eventSink_ != nullptr) eventSink_->emit(std::move(event));
}

}  // namespace tarvo
