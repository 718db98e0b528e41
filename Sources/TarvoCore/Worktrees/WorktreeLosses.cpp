#include "Worktrees/WorktreeLosses.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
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

/// What a working tree's status tells, each path once.
struct StatusPaths {
    std::vector<std::string> changed{};
    std::vector<std::string> untracked{};
    std::size_t ignored = 0;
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
            ++paths.ignored;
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
    void lookAtHiddenFiles();
    void lookAtCommits();
    void lookAtStashes();
    void lookAtSubmodules(const std::filesystem::path& gitDirectory);
    void lookAtSubmodule(const std::string& path);
    void lookAtOperations(const std::filesystem::path& gitDirectory);

    GitRunner& runner_;
    const WorktreeRef& worktree_;
    const std::string& base_;
    WorktreeLosses losses_;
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
        losses_.unknown.emplace_back("its directory is gone");
        return losses_;
    }
    // A directory that lost its ".git" would be answered for by the repository around it.
    auto top = runner_.runChecked({"rev-parse", "--show-toplevel"}, worktree_.path);
    if (!top) return failure(top.error());
    if (resolvedPath(withoutLineEnd(top->standardOutput)) != resolvedPath(worktree_.path)) {
        losses_.unknown.emplace_back("its directory is not the working tree that git has on record");
        return losses_;
    }
    auto gitDirectory = runner_.runChecked({"rev-parse", "--absolute-git-dir"}, worktree_.path);
    if (!gitDirectory) return failure(gitDirectory.error());
    const std::filesystem::path ownGit = withoutLineEnd(std::move(gitDirectory->standardOutput));
    lookAtFiles();
    lookAtHiddenFiles();
    lookAtCommits();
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
    losses_.ignoredFiles = paths.ignored;
}

/// Changes in files that the index was told to take for unchanged, or to leave out of the checkout.
void Survey::lookAtHiddenFiles() {
    constexpr std::string_view what = "whether files marked as unchanged are";
    const auto output = ask({"ls-files", "-v", "-z"}, what);
    if (!output) return;
    std::vector<std::string> hidden;
    for (const auto entry : splitAtNul(*output)) {
        if (entry.size() < 3 || !(entry[0] == 'S' || (entry[0] >= 'a' && entry[0] <= 'z'))) continue;
        const std::string path(entry.substr(2));
        if (kindAt(worktree_.path / path) == std::filesystem::file_type::not_found) continue;
        hidden.push_back(path);
    }
    if (hidden.empty()) return;
    if (hidden.size() > maxHiddenFiles) {
        losses_.unknown.push_back(named("files are marked as unchanged and were not compared", hidden));
        return;
    }
    for (const auto& path : hidden) {
        const auto entry = ask({"--literal-pathspecs", "ls-files", "-s", "-z", "--", path}, what);
        if (!entry) return;
        // "MODE ID STAGE<tab>PATH"
        const auto words = splitAtWhiteSpace(std::string_view(*entry).substr(0, entry->find('\t')));
        const bool isFile = kindAt(worktree_.path / path) == std::filesystem::file_type::regular;
        const auto made = isFile ? ask({"hash-object", "--", path}, what) : std::nullopt;
        if (!made || words.size() != 3 || trimmed(*made) != words[1])
            losses_.uncommittedChanges.push_back(path);
    }
}

void Survey::lookAtCommits() {
    GitArguments arguments{"rev-list", "--count", "HEAD", "--glob=refs/worktree", "--not", base_};
    if (worktree_.branch) arguments.push_back("--exclude=" + *worktree_.branch);
    for (const char* others : {"--branches", "--remotes", "--tags"}) arguments.emplace_back(others);
    const auto output = ask(arguments, "which commits stand nowhere else");
    losses_.commitsOnlyHere = output ? numberIn(*output) : std::nullopt;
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
    const auto output =
        ask({"submodule", "--quiet", "foreach", "--recursive", "printf '%s\\0' \"$toplevel/$sm_path\""},
            "what its submodules hold");
    if (!output) return;
    const auto paths = splitAtNul(*output);
    for (const auto path : paths) lookAtSubmodule(std::string(path));
    // One that was taken out of the checkout has left its repository behind.
    if (const auto kept = repositoriesIn(gitDirectory / "modules"); kept > paths.size()) {
        losses_.submodules.push_back(
            fmt::format("{} repositories of submodules that are not checked out", kept - paths.size()));
    }
}

void Survey::lookAtSubmodule(const std::string& path) {
    const auto what = fmt::format("what the submodule {} holds", path);
    const std::filesystem::path in(path);
    const auto status = ask(statusOfAll(), what, in);
    const auto commits =
        ask({"rev-list", "--count", "HEAD", "--branches", "--tags", "--not", "--remotes"}, what, in);
    const auto stashes = ask({"stash", "list", "--format=x"}, what, in);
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
    if (!held.empty()) losses_.submodules.push_back(fmt::format("{}: {}", path, fmt::join(held, "; ")));
}

void Survey::lookAtOperations(const std::filesystem::path& gitDirectory) {
    constexpr std::pair<const char*, const char*> marks[] = {
        {"rebase-merge", "rebase"}, {"rebase-apply", "rebase"},
        {"MERGE_HEAD", "merge"},    {"CHERRY_PICK_HEAD", "cherry-pick"},
        {"REVERT_HEAD", "revert"},  {"sequencer", "sequence of picks"},
        {"BISECT_LOG", "bisect"},
    };
    for (const auto& [file, operation] : marks) {
        if (kindAt(gitDirectory / file) != std::filesystem::file_type::not_found)
            losses_.operations.emplace_back(operation);
    }
}

}  // namespace

bool WorktreeLosses::isNothing() const {
    return uncommittedChanges.empty() && untrackedFiles.empty() && commitsOnlyHere == 0 && stashes.empty() &&
           submodules.empty() && operations.empty() && !isLocked && unknown.empty();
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
    for (const auto& stash : stashes) told.push_back("a stash made in it: " + stash);
    for (const auto& submodule : submodules) told.push_back("submodule " + submodule);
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
