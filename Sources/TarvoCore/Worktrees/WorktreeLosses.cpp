#include "Worktrees/WorktreeLosses.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"
#include "Text/WhiteSpace.hpp"
#include "Worktrees/GitPaths.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxToldNames = 5;
/// Files that an index was told not to look at, each of which is compared here.
constexpr std::size_t maxHiddenFiles = 500;
/// A reflog of more steps is told as one that could not be looked through.
constexpr std::size_t maxReflogSteps = 2000;
/// In ignored directories: entries that are looked at for repositories, and repositories that are asked.
constexpr std::size_t maxIgnoredEntries = 1'000'000;
constexpr std::size_t maxNestedRepositories = 20;

/// What a working tree's status tells, each path once.
struct StatusPaths {
    std::vector<std::string> changed{};
    std::vector<std::string> untracked{};
    /// Directories with a slash at the end.
    std::vector<std::string> ignored{};
};

StatusPaths readStatus(std::string_view output) {
    StatusPaths paths;
    const auto entries = splitAtNul(output);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto entry = entries[i];
        const auto code = entry.substr(0, 2);
        const auto path = entry.size() > 3 ? entry.substr(3) : std::string_view();
        if (code == "??") {
            paths.untracked.emplace_back(path);
        } else if (code == "!!") {
            paths.ignored.emplace_back(path);
        } else {
            paths.changed.emplace_back(path);
            // The former name of what was moved or copied follows as an entry of its own.
            if (code.find_first_of("RC") != std::string_view::npos) ++i;
        }
    }
    return paths;
}

std::optional<std::int64_t> numberIn(std::string_view text) {
    text = trimmed(text);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

std::string withoutLineEnd(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

std::string named(std::string_view what, const std::vector<std::string>& names) {
    const auto told = std::min(names.size(), maxToldNames);
    return fmt::format("{} {}: {}{}", names.size(), what,
                       fmt::join(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(told), ", "),
                       told < names.size() ? ", ..." : "");
}

/// How many repositories lie in the directory that a worktree keeps those of its submodules in.
std::size_t repositoriesIn(const std::filesystem::path& modules) {
    std::size_t count = 0;
    std::error_code failed;
    auto walk = std::filesystem::recursive_directory_iterator(modules, failed);
    for (; !failed && walk != std::filesystem::recursive_directory_iterator(); walk.increment(failed)) {
        if (walk->path().filename() == "HEAD" && directoryExists(walk->path().parent_path() / "objects"))
            ++count;
    }
    return count;
}

/// The repositories in a directory, by the ".git" in their checkouts or by the look of a bare one. What lies
/// within one is its own concern.
class RepositorySearch {
  public:
    /// False when it could not be looked through.
    bool visit(const std::filesystem::path& top) {
        std::vector<std::filesystem::path> open{top};
        while (!open.empty()) {
            const auto directory = std::move(open.back());
            open.pop_back();
            const auto entries = listDirectory(directory);
            if (!entries || (seen_ += entries->size()) > maxIgnoredEntries) return false;
            const auto holds = [&](std::string_view name) {
                return std::any_of(entries->begin(), entries->end(),
                                   [&](const auto& entry) { return entry.name == name; });
            };
            if (holds(".git") || (holds("HEAD") && holds("objects") && holds("refs"))) {
                found.push_back(directory.native());
                continue;
            }
            for (const auto& entry : *entries) {
                if (entry.kind == FileKind::directory) open.push_back(directory / entry.name);
            }
        }
        return true;
    }

    std::vector<std::string> found{};

  private:
    std::size_t seen_ = 0;
};

class Survey {
  public:
    Survey(GitRunner& runner, const WorktreeRef& worktree, const std::string& base)
        : runner_(runner), worktree_(worktree), base_(base) {}

    Result<WorktreeLosses, GitError> take();

  private:
    /// The output of a command that succeeded. Else what it was to tell is unknown.
    std::optional<std::string> ask(const GitArguments& arguments, std::string_view what) {
        return ask(arguments, what, worktree_.path);
    }
    std::optional<std::string> ask(const GitArguments& arguments, std::string_view what,
                                   const std::filesystem::path& in) {
        auto answer = runner_.runChecked(arguments, in);
        if (answer) return std::move(answer->standardOutput);
        losses_.unknown.push_back(
            fmt::format("{} could not be found out: {}", what, answer.error().message()));
        return std::nullopt;
    }

    void lookAtFiles();
    void lookInIgnored(const std::vector<std::string>& ignored);
    void lookAtIndex();
    void compareHidden(const std::vector<std::pair<std::string, std::string>>& hidden);
    void lookAtCommits();
    void lookAtReflog();
    void lookAtStashes();
    void lookAtSubmodules(const std::filesystem::path& gitDirectory);
    void lookIntoRepository(const std::string& path, std::vector<std::string>& told);
    void lookAtOperations(const std::filesystem::path& gitDirectory);

    GitRunner& runner_;
    const WorktreeRef& worktree_;
    const std::string& base_;
    WorktreeLosses losses_;
    bool hasSubmodules_ = true;
};

const GitArguments& statusOfAll() {
    static const GitArguments arguments{"status",
                                        "--porcelain=v1",
                                        "-z",
                                        "--untracked-files=all",
                                        "--ignored=matching",
                                        "--ignore-submodules=none",
                                        "--no-renames"};
    return arguments;
}

Result<WorktreeLosses, GitError> Survey::take() {
    losses_.isLocked = worktree_.isLocked;
    losses_.lockReason = worktree_.lockReason;
    if (!directoryExists(worktree_.path)) {
        losses_.unknown.emplace_back(
            "its directory is gone, so commits on no branch that git still has on record for it were not "
            "looked "
            "for");
        return losses_;
    }
    auto places = runner_.runChecked({"rev-parse", "--absolute-git-dir", "--show-toplevel"}, worktree_.path);
    if (!places) return failure(places.error());
    // "GIT DIRECTORY<newline>TOP", where a path with a newline in it matches nothing.
    const auto text = withoutLineEnd(std::move(places->standardOutput));
    const auto lineEnd = text.find('\n');
    const std::filesystem::path ownGit = text.substr(0, lineEnd);
    const auto top = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    // A directory that lost its ".git" would be answered for by the repository around it.
    if (resolvedPath(top) != resolvedPath(worktree_.path)) {
        losses_.unknown.emplace_back("its directory is not the working tree that git has on record");
        return losses_;
    }
    lookAtFiles();
    lookAtIndex();
    lookAtCommits();
    lookAtReflog();
    lookAtStashes();
    lookAtSubmodules(ownGit);
    lookAtOperations(ownGit);
    return losses_;
}

void Survey::lookAtFiles() {
    const auto output = ask(statusOfAll(), "what is changed");
    if (!output) return;
    auto paths = readStatus(*output);
    losses_.uncommittedChanges = std::move(paths.changed);
    losses_.untrackedFiles = std::move(paths.untracked);
    losses_.ignoredFiles = paths.ignored.size();
    lookInIgnored(paths.ignored);
}

/// Ignored files can be made again, another repository's commits cannot.
void Survey::lookInIgnored(const std::vector<std::string>& ignored) {
    RepositorySearch search;
    for (const auto& path : ignored) {
        if (path.ends_with('/') && !search.visit(worktree_.path / path.substr(0, path.size() - 1))) {
            losses_.unknown.push_back(fmt::format(
                "whether repositories lie in ignored directories could not be found out: {}", path));
            break;
        }
    }
    if (search.found.size() > maxNestedRepositories) {
        losses_.unknown.push_back(named("repositories in ignored directories", search.found));
        return;
    }
    for (const auto& path : search.found) {
        const auto git = kindAt(std::filesystem::path(path) / ".git");
        if (git == std::filesystem::file_type::regular) {
            losses_.repositories.push_back(path + ": a worktree, or a submodule, of its own");
        } else {
            lookIntoRepository(path, losses_.repositories);
        }
    }
}

/// Changes in files that the index was told to take for unchanged, or to leave out of the checkout; and
/// whether any submodule is checked out.
void Survey::lookAtIndex() {
    const auto output = ask({"ls-files", "-v", "-s", "-z"}, "whether files marked as unchanged are");
    if (!output) return;
    hasSubmodules_ = false;
    std::vector<std::pair<std::string, std::string>> hidden;
    for (const auto entry : splitAtNul(*output)) {
        // "TAG MODE ID STAGE<tab>PATH"
        const auto tab = entry.find('\t');
        if (tab == std::string_view::npos) continue;
        const auto words = splitAtWhiteSpace(entry.substr(0, tab));
        if (words.size() != 4) continue;
        const std::string path(entry.substr(tab + 1));
        if (words[1] == "160000" &&
            kindAt(worktree_.path / path / ".git") != std::filesystem::file_type::not_found)
            hasSubmodules_ = true;
        if (!(entry[0] == 'S' || (entry[0] >= 'a' && entry[0] <= 'z'))) continue;
        if (kindAt(worktree_.path / path) != std::filesystem::file_type::not_found)
            hidden.emplace_back(path, words[2]);
    }
    compareHidden(hidden);
}

/// Of each the path and what the index has of it.
void Survey::compareHidden(const std::vector<std::pair<std::string, std::string>>& hidden) {
    if (hidden.size() > maxHiddenFiles) {
        losses_.unknown.push_back(
            fmt::format("{} files are marked as unchanged and were not compared", hidden.size()));
        return;
    }
    for (const auto& [path, id] : hidden) {
        const bool isFile = kindAt(worktree_.path / path) == std::filesystem::file_type::regular;
        const auto made =
            isFile ? ask({"hash-object", "--", path}, "whether files marked as unchanged are") : std::nullopt;
        if (!made || trimmed(*made) != id) losses_.uncommittedChanges.push_back(path);
    }
}

void Survey::lookAtCommits() {
    GitArguments arguments{"rev-list", "--count", "HEAD", "--glob=refs/worktree", "--not", base_};
    if (worktree_.branch) arguments.push_back("--exclude=" + *worktree_.branch);
    for (const char* others : {"--branches", "--remotes", "--tags"}) arguments.emplace_back(others);
    const auto output = ask(arguments, "which commits stand nowhere else");
    losses_.commitsOnlyHere = output ? numberIn(*output) : std::nullopt;
}

void Survey::lookAtReflog() {
    constexpr std::string_view what = "which commits only its reflog remembers";
    losses_.commitsInReflog = std::nullopt;
    const auto steps = ask({"log", "--walk-reflogs", "--format=%H",
                            fmt::format("--max-count={}", maxReflogSteps + 1), "HEAD", "--"},
                           what);
    if (!steps) return;
    const auto lines = splitAtWhiteSpace(*steps);
    if (lines.size() > maxReflogSteps) return;
    const std::set<std::string_view> ids(lines.begin(), lines.end());
    // One that has stood still since it was made, as most have.
    if (ids.size() == 1 && worktree_.head == *ids.begin()) {
        losses_.commitsInReflog = 0;
        return;
    }
    GitArguments arguments{"rev-list", "--count", "--ignore-missing"};
    for (const auto id : ids) arguments.emplace_back(id);
    for (const char* others : {"--not", "HEAD", "--branches", "--remotes", "--tags"})
        arguments.emplace_back(others);
    arguments.push_back(base_);
    const auto output = ask(arguments, what);
    if (output) losses_.commitsInReflog = numberIn(*output);
}

void Survey::lookAtStashes() {
    const auto output = ask({"stash", "list", "-z", "--format=%P%x09%gs"}, "which stashes were made in it");
    if (!output) return;
    const auto place = worktree_.branch.value_or("(no branch)");
    for (const auto entry : splitAtNul(*output)) {
        const auto tab = entry.find('\t');
        if (tab == std::string_view::npos) continue;
        const auto subject = entry.substr(tab + 1);
        const bool isFromPlace =
            subject.starts_with("WIP on " + place + ":") || subject.starts_with("On " + place + ":");
        // Of those from a detached head, the ones whose commit is still checked out here.
        const bool isOurs = worktree_.branch || (worktree_.head && entry.starts_with(*worktree_.head));
        if (isFromPlace && isOurs) losses_.stashes.emplace_back(subject);
    }
}

void Survey::lookAtSubmodules(const std::filesystem::path& gitDirectory) {
    std::vector<std::string> paths;
    if (hasSubmodules_) {
        const auto output =
            ask({"submodule", "--quiet", "foreach", "--recursive", "printf '%s\\0' \"$toplevel/$sm_path\""},
                "what its submodules hold");
        if (!output) return;
        for (const auto path : splitAtNul(*output)) paths.emplace_back(path);
    }
    for (const auto& path : paths) lookIntoRepository(path, losses_.submodules);
    // One that was taken out of the checkout has left its repository behind.
    if (const auto kept = repositoriesIn(gitDirectory / "modules"); kept > paths.size()) {
        losses_.submodules.push_back(
            fmt::format("{} repositories of submodules that are not checked out", kept - paths.size()));
    }
}

/// A repository that goes with the worktree, reflog and all.
void Survey::lookIntoRepository(const std::string& path, std::vector<std::string>& told) {
    const auto what = fmt::format("what the repository at {} holds", path);
    const std::filesystem::path in(path);
    const auto status = ask(statusOfAll(), what, in);
    const auto commits = ask(
        {"rev-list", "--count", "HEAD", "--branches", "--tags", "--reflog", "--not", "--remotes"}, what, in);
    const auto stashes = ask({"stash", "list", "--format=%H"}, what, in);
    if (!status || !commits || !stashes) return;
    std::vector<std::string> held;
    const auto paths = readStatus(*status);
    if (!paths.changed.empty()) held.push_back(named("uncommitted changes", paths.changed));
    if (!paths.untracked.empty()) held.push_back(named("untracked files", paths.untracked));
    if (const auto count = numberIn(*commits); count != 0) {
        held.push_back(count ? fmt::format("{} commits that no remote has", *count)
                             : std::string("commits that could not be counted"));
    }
    if (!isBlank(*stashes)) held.emplace_back("stashes");
    if (!held.empty()) told.push_back(fmt::format("{}: {}", path, fmt::join(held, "; ")));
}

void Survey::lookAtOperations(const std::filesystem::path& gitDirectory) {
    constexpr std::pair<const char*, const char*> marks[] = {
        {"rebase-merge", "rebase"}, {"rebase-apply", "rebase"},
        {"MERGE_HEAD", "merge"},    {"CHERRY_PICK_HEAD", "cherry-pick"},
        {"REVERT_HEAD", "revert"},  {"sequencer", "sequence of picks"},
        {"BISECT_LOG", "bisect"},   {"index.lock", "git command"},
    };
    for (const auto& [file, operation] : marks) {
        if (kindAt(gitDirectory / file) != std::filesystem::file_type::not_found)
            losses_.operations.emplace_back(operation);
    }
}

}  // namespace

bool WorktreeLosses::isNothing() const {
    return uncommittedChanges.empty() && untrackedFiles.empty() && commitsOnlyHere == 0 &&
           commitsInReflog == 0 && stashes.empty() && submodules.empty() && repositories.empty() &&
           operations.empty() && !isLocked && unknown.empty();
}

std::vector<std::string> WorktreeLosses::lines() const {
    std::vector<std::string> told;
    if (isLocked) told.push_back("it is locked" + (lockReason ? ": " + *lockReason : std::string()));
    if (!uncommittedChanges.empty()) told.push_back(named("uncommitted changes", uncommittedChanges));
    if (!untrackedFiles.empty()) told.push_back(named("untracked files", untrackedFiles));
    if (!commitsOnlyHere) {
        told.emplace_back("commits that could not be counted");
    } else if (*commitsOnlyHere > 0) {
        told.push_back(fmt::format("{} commits on no other branch, no remote and no tag", *commitsOnlyHere));
    }
    if (!commitsInReflog) {
        told.emplace_back("a reflog that could not be looked through");
    } else if (*commitsInReflog > 0) {
        told.push_back(fmt::format("{} commits that only its reflog remembers", *commitsInReflog));
    }
    for (const auto& stash : stashes) told.push_back("a stash made in it: " + stash);
    for (const auto& submodule : submodules) told.push_back("submodule " + submodule);
    for (const auto& repository : repositories)
        told.push_back("a repository in an ignored directory, " + repository);
    for (const auto& operation : operations) told.push_back("a " + operation + " that is not finished");
    for (const auto& open : unknown) told.push_back(open);
    if (ignoredFiles > 0) told.push_back(fmt::format("{} ignored files or directories", ignoredFiles));
    return told;
}

Result<WorktreeLosses, GitError> WorktreeLosses::survey(GitRunner& runner, const WorktreeRef& worktree,
                                                        const std::string& base) {
    return Survey(runner, worktree, base).take();
}

}  // namespace tarvo
