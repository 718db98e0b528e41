#include "WorktreeCommand.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <memory>
#include <system_error>
#include <utility>

#include "Commands.hpp"
#include "Confirmation.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"
#include "Printing.hpp"
#include "TarvoHost/ProcessTable.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"
#include "WorktreeListing.hpp"
#include "Worktrees/GitPaths.hpp"
#include "Worktrees/ProcessGitRunner.hpp"
#include "Worktrees/WorktreeService.hpp"

namespace tarvo {

WorktreeListing WorktreeListing::of(const WorktreeRef& worktree, bool isMainCheckout) {
    return {repaired(worktree.path.native()),
            repaired(worktree.branch.value_or("")),
            worktree.head.value_or(""),
            isMainCheckout,
            worktree.isBare,
            worktree.isLocked,
            repaired(worktree.lockReason.value_or("")),
            worktree.isPrunable};
}

namespace commands {
namespace {

using Path = std::filesystem::path;
using printing::plain;

int reportTrouble(const WorktreeError& error) {
    printing::error(error.message());
    return failed;
}

/// The repository that one stands in, by its main checkout; of a bare one the worktree that one stands in.
class StoodIn {
  public:
    static Result<StoodIn, WorktreeError> find() {
        auto runner = std::make_unique<ProcessGitRunner>();
        const auto here = std::filesystem::current_path();
        const auto top = runner->run({"rev-parse", "--show-toplevel"}, here);
        if (!top) return failure(WorktreeError{top.error(), std::nullopt});
        if (top->exitCode != 0 || top->trimmedOutput().empty())
            return failure(WorktreeError{GitError{GitError::NotARepository{here}}, std::nullopt});
        StoodIn found(std::move(runner), top->trimmedOutput());
        auto worktrees = found.service_.list(found.repository_);
        if (!worktrees) return failure(worktrees.error());
        // Of a submodule, and of a repository kept elsewhere, git names the repository itself as the first.
        if (!worktrees->empty() && !worktrees->front().isBare &&
            kindAt(worktrees->front().path / ".git") != std::filesystem::file_type::not_found)
            found.repository_ = worktrees->front().path;
        return found;
    }

    [[nodiscard]] const WorktreeService& service() const { return service_; }
    [[nodiscard]] const Path& repository() const { return repository_; }

    /// A worktree by the name that it was made with, or by its path.
    [[nodiscard]] Result<WorktreeRef, WorktreeError> worktree(const std::string& nameOrPath) const {
        const auto directory = repository_ / service_.configuration().relativeWorktreesDirectory;
        const auto slug = WorktreeService::slug(nameOrPath);
        if (nameOrPath.find('/') == std::string::npos && !slug.empty() && slug != "." && slug != "..") {
            if (auto named = service_.linkedWorktree(directory / slug, repository_)) return named;
        }
        return service_.linkedWorktree(std::filesystem::absolute(nameOrPath), repository_);
    }

  private:
    StoodIn(std::unique_ptr<ProcessGitRunner> runner, Path repository)
        : runner_(std::move(runner)), repository_(std::move(repository)), service_(*runner_) {}

    std::unique_ptr<ProcessGitRunner> runner_;
    Path repository_;
    WorktreeService service_;
};

/// A program that stands in the directory, or whose file lies in it: a shell that changed into it, say, or
/// what an agent left running. Of other people's programs nothing can be seen.
std::optional<std::string> programIn(const Path& directory) {
    const auto table = ProcessTable::now();
    for (const auto& entry : table.entries()) {
        if (entry.pid == ::getpid()) continue;
        const auto process = Path("/proc") / std::to_string(entry.pid);
        for (const char* link : {"cwd", "exe"}) {
            std::error_code failed;
            const auto place = std::filesystem::read_symlink(process / link, failed);
            if (failed || !liesWithin(place, directory)) continue;
            const auto name = readFile(process / "comm", 256);
            return fmt::format("a program runs in it: {} (process {})",
                               name ? std::string(trimmed(*name)) : "unnamed", entry.pid);
        }
    }
    return std::nullopt;
}

/// The running sessions of the host, if one runs.
class Sessions {
  public:
    static Result<Sessions, OperatorFailure> ask(const HostPaths& paths) {
        Sessions sessions;
        auto status = OperatorClient(paths).ask<HostStatus>({.operation = "status"});
        if (!status) {
            if (status.error().isHostMissing) return sessions;
            return failure(std::move(status).error());
        }
        for (const auto& pane : status->panes) {
            if (pane.isRunning && !pane.workingDirectory.empty())
                sessions.open_.push_back({resolvedPath(pane.workingDirectory), pane.title});
        }
        return sessions;
    }

    [[nodiscard]] std::vector<std::string> titlesIn(const Path& worktree) const {
        std::vector<std::string> titles;
        for (const auto& session : open_) {
            if (liesWithin(session.directory, resolvedPath(worktree))) titles.push_back(session.title);
        }
        return titles;
    }

    /// Why a worktree is in use: a session, whoever runs this command, or another program.
    [[nodiscard]] std::optional<std::string> useOf(const Path& worktree) const {
        if (const auto titles = titlesIn(worktree); !titles.empty())
            return fmt::format("a session is open in it: {}", fmt::join(titles, ", "));
        if (liesWithin(resolvedPath("."), resolvedPath(worktree))) return "you stand in it";
        return programIn(resolvedPath(worktree));
    }

  private:
    struct Session {
        Path directory;
        std::string title;
    };
    std::vector<Session> open_;
};

template <class T>
void printJSON(const T& value) {
    printing::line(encodeJSON(value, {.pretty = true}));
}

int create(const std::string& name, bool json) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto made = place->service().create(name, place->repository());
    if (!made) return reportTrouble(made.error());
    WorktreeCreationListing listing{WorktreeListing::of(made->worktree, false), repaired(made->base.ref),
                                    made->base.source};
    for (const auto& path : made->files.copied) listing.copiedFiles.push_back(repaired(path));
    for (const auto& each : made->files.skipped)
        listing.skippedFiles.push_back(repaired(each.path) + ": " + each.reason);
    if (json) {
        printJSON(listing);
        return succeeded;
    }
    printing::line(plain(fmt::format("{} on branch {}, begun at {}", listing.worktree.path,
                                     listing.worktree.branch, listing.baseRef)));
    for (const auto& path : listing.copiedFiles) printing::line("  copied " + plain(path));
    for (const auto& each : listing.skippedFiles) printing::line("  left out " + plain(each));
    return succeeded;
}

std::string stateOf(const WorktreeListing& worktree) {
    if (worktree.isBare) return "bare";
    if (worktree.isMainCheckout) return "main checkout";
    if (worktree.isPrunable) return "directory gone";
    if (!worktree.isLocked) return "-";
    return worktree.lockReason.empty() ? "locked" : "locked: " + plain(worktree.lockReason);
}

std::string branchOf(const WorktreeListing& worktree) {
    return worktree.branch.empty() ? "(no branch)" : plain(worktree.branch);
}

int list(bool json) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto worktrees = place->service().list(place->repository());
    if (!worktrees) return reportTrouble(worktrees.error());
    std::vector<WorktreeListing> listings;
    for (const auto& worktree : *worktrees)
        listings.push_back(WorktreeListing::of(worktree, listings.empty()));
    if (json) {
        printJSON(listings);
        return succeeded;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& each : listings) rows.push_back({branchOf(each), stateOf(each), plain(each.path)});
    printing::table({"BRANCH", "STATE", "PATH"}, rows, "There are no worktrees.");
    return succeeded;
}

int showStatus(const HostPaths& paths, bool json) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto reports = place->service().statusReports(place->repository());
    if (!reports) return reportTrouble(reports.error());
    const auto sessions = Sessions::ask(paths);
    std::vector<WorktreeStatusListing> listings;
    for (const auto& report : *reports) {
        const bool isMain = report.worktree.path == place->repository();
        WorktreeStatusListing listing{WorktreeListing::of(report.worktree, isMain), repaired(report.baseRef),
                                      report.ahead, report.behind};
        if (!isMain) {
            const auto losses = place->service().losses(report.worktree, report.baseRef);
            listing.losses = losses ? losses->lines() : std::vector<std::string>{losses.error().message()};
            for (auto& line : listing.losses) line = repaired(line);
        }
        if (sessions) listing.sessions = sessions->titlesIn(report.worktree.path);
        listings.push_back(std::move(listing));
    }
    if (json) {
        printJSON(listings);
    } else {
        const auto number = [](const std::optional<std::int64_t>& count) {
            return count ? std::to_string(*count) : std::string("?");
        };
        for (const auto& each : listings) {
            printing::line(plain(fmt::format("{}  {}", branchOf(each.worktree), each.worktree.path)));
            printing::line(plain(fmt::format("  {} ahead of {}, {} behind", number(each.ahead), each.baseRef,
                                             number(each.behind))));
            for (const auto& title : each.sessions) printing::line("  session " + plain(title));
            for (const auto& loss : each.losses) printing::line("  holds " + plain(loss));
        }
    }
    if (!sessions) return printing::report(sessions.error());
    return succeeded;
}

int sweep(const HostPaths& paths, bool isDryRun, bool json) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto sessions = Sessions::ask(paths);
    if (!sessions) return printing::report(sessions.error());
    const auto outcome =
        place->service().sweep({.repository = place->repository(),
                                .now = SystemClock().now(),
                                .isDryRun = isDryRun,
                                // Asked anew each time: a session may have been opened since.
                                .use = [&paths](const WorktreeRef& worktree) -> std::optional<std::string> {
                                    const auto now = Sessions::ask(paths);
                                    return now ? now->useOf(worktree.path) : now.error().message;
                                }});
    if (!outcome) return reportTrouble(outcome.error());
    WorktreeSweepListing listing{.isDryRun = isDryRun};
    for (const auto& path : outcome->removed) listing.removed.push_back(repaired(path.native()));
    for (const auto& path : outcome->skippedLocked) listing.skippedLocked.push_back(repaired(path.native()));
    for (const auto& path : outcome->retainedWithinPeriod)
        listing.retainedWithinPeriod.push_back(repaired(path.native()));
    for (const auto& each : outcome->pending) {
        WorktreePendingListing pending{WorktreeListing::of(each.worktree, false),
                                       static_cast<std::int64_t>(each.reason)};
        for (const auto& line : each.why) pending.why.push_back(repaired(line));
        listing.pending.push_back(std::move(pending));
    }
    if (json) {
        printJSON(listing);
        return succeeded;
    }
    for (const auto& path : listing.removed)
        printing::line((isDryRun ? "would remove " : "removed ") + plain(path));
    for (const auto& path : listing.retainedWithinPeriod) printing::line("kept for now " + plain(path));
    for (const auto& path : listing.skippedLocked) printing::line("locked " + plain(path));
    for (const auto& each : listing.pending) {
        printing::line("yours to decide " + plain(each.worktree.path));
        for (const auto& line : each.why) printing::line("  " + plain(line));
    }
    if (listing.removed.empty()) printing::line("Nothing to remove.");
    return succeeded;
}

struct RemoveOptions {
    std::string worktree;
    bool force = false;
    bool assumesYes = false;
};

int remove(const HostPaths& paths, const RemoveOptions& options) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto worktree = place->worktree(options.worktree);
    if (!worktree) return reportTrouble(worktree.error());
    const auto refusal = [&]() -> std::optional<int> {
        const auto sessions = Sessions::ask(paths);
        if (!sessions) return printing::report(sessions.error());
        const auto use = sessions->useOf(worktree->path);
        if (!use) return std::nullopt;
        printing::error(fmt::format("{} was not removed: {}.", worktree->path.native(), *use));
        return failed;
    };
    if (const auto refused = refusal()) return *refused;
    const auto base = place->service().resolveBaseRef(place->repository());
    if (!base) return reportTrouble(base.error());
    const auto losses = place->service().losses(*worktree, base->ref);
    if (!losses) return reportTrouble(losses.error());

    for (const auto& line : losses->lines()) printing::line("  " + plain(line));
    if (losses->isLocked) {
        printing::error(fmt::format("{} was not removed: it is locked. tarvo worktree unlock comes first.",
                                    worktree->path.native()));
        return failed;
    }
    if (!losses->isNothing() && !options.force) {
        printing::error(
            fmt::format("{} was not removed: it holds what is nowhere else. With --force that is "
                        "lost.",
                        worktree->path.native()));
        return failed;
    }
    if (!losses->isNothing() && environmentValue("TARVO_SESSION_ID")) {
        printing::error(
            fmt::format("{} was not removed: what is nowhere else is a person's to discard, not from inside "
                        "an agent's terminal session.",
                        worktree->path.native()));
        return failed;
    }
    const auto question = fmt::format("Remove {}{}?", plain(worktree->path.native()),
                                      losses->isNothing() ? "" : " with all that is listed above");
    if (!isConfirmed(question, options.assumesYes)) return failed;
    // What was said yes to is what was shown, and nothing that came since.
    if (const auto refused = refusal()) return *refused;
    const auto again = place->service().losses(*worktree, base->ref);
    if (!again) return reportTrouble(again.error());
    if (*again != *losses) {
        printing::error(fmt::format("{} was not removed: something in it changed meanwhile. Look again.",
                                    worktree->path.native()));
        return failed;
    }
    const auto removed = place->service().remove(worktree->path, options.force, place->repository());
    if (!removed) return reportTrouble(removed.error());
    printing::line("removed " + plain(worktree->path.native()));
    if (worktree->branch) printing::line(plain(fmt::format("Its branch {} stays.", *worktree->branch)));
    return succeeded;
}

int setLock(const std::string& nameOrPath, const std::optional<std::string>& reason, bool locks) {
    const auto place = StoodIn::find();
    if (!place) return reportTrouble(place.error());
    const auto worktree = place->worktree(nameOrPath);
    if (!worktree) return reportTrouble(worktree.error());
    const auto& service = place->service();
    const auto done = locks ? service.lock(worktree->path, reason, place->repository())
                            : service.unlock(worktree->path, place->repository());
    if (!done) return reportTrouble(done.error());
    printing::line((locks ? "locked " : "unlocked ") + plain(worktree->path.native()));
    return succeeded;
}

}  // namespace

void addWorktreeCommands(CLI::App& app, std::function<int(const HostPaths&)>& action) {
    auto* worktree = app.add_subcommand("worktree", "The worktrees of the repository you stand in");
    worktree->require_subcommand(1);
    auto name = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    constexpr const char* nameOrPath = "NAME-OR-PATH";
    constexpr const char* which = "The name it was made with, or its path";

    auto* making = worktree->add_subcommand("create", "Make a worktree on a branch of its own");
    making->add_option("NAME", *name, "What it is called; its branch is worktree-NAME")->required();
    making->add_flag("--json", *json, "One JSON object");
    making->callback(
        [&action, name, json] { action = [name, json](const HostPaths&) { return create(*name, *json); }; });
    auto* listing = worktree->add_subcommand("list", "All worktrees, the main checkout first");
    listing->add_flag("--json", *json, "A JSON array");
    listing->callback([&action, json] { action = [json](const HostPaths&) { return list(*json); }; });
    auto* status =
        worktree->add_subcommand("status", "How far each is from its base, and what only it holds");
    status->add_flag("--json", *json, "A JSON array");
    status->callback(
        [&action, json] { action = [json](const HostPaths& paths) { return showStatus(paths, *json); }; });
    auto dryRun = std::make_shared<bool>(false);
    auto* sweeping = worktree->add_subcommand(
        "sweep", "Remove the old worktrees that hold nothing but what is safe elsewhere");
    sweeping->add_flag("--dry-run", *dryRun, "Only tell what would be removed");
    sweeping->add_flag("--json", *json, "One JSON object");
    sweeping->callback([&action, dryRun, json] {
        action = [dryRun, json](const HostPaths& paths) { return sweep(paths, *dryRun, *json); };
    });
    auto options = std::make_shared<RemoveOptions>();
    auto* removing = worktree->add_subcommand("remove", "Remove one; its branch stays");
    removing->add_option(nameOrPath, options->worktree, which)->required();
    removing->add_flag("--force", options->force, "Also when it holds what is nowhere else");
    removing->add_flag("--yes", options->assumesYes, "Without asking");
    removing->callback([&action, options] {
        action = [options](const HostPaths& paths) { return remove(paths, *options); };
    });
    auto reason = std::make_shared<std::string>();
    for (const bool locks : {true, false}) {
        auto* setting = worktree->add_subcommand(
            locks ? "lock" : "unlock", locks ? "Keep one from being removed" : "Take the lock off again");
        setting->add_option(nameOrPath, *name, which)->required();
        if (locks) setting->add_option("--reason", *reason, "Why, for whoever finds it locked");
        setting->callback([&action, name, reason, locks] {
            action = [name, reason, locks](const HostPaths&) {
                return setLock(*name, reason->empty() ? std::nullopt : std::optional(*reason), locks);
            };
        });
    }
}

}  // namespace commands
}  // namespace tarvo
