#include <fmt/format.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <set>

#include "Commands.hpp"
#include "EndingSignals.hpp"
#include "JSON/JSONCodec.hpp"
#include "Printing.hpp"

namespace tarvo {

/// One run, for a program that reads it.
struct MaterializationListing {
    std::string projectRoot;
    /// Nothing was written: the lists tell what would be.
    bool isDryRun = false;
    ProjectMaterializer::Outcomes providers;
    /// What earlier runs generated and nothing asks for any more.
    std::vector<std::string> leftovers;
    /// What became of them, when they were to go.
    std::optional<MaterializationExecutor::Outcome> pruned;
    /// Those of the leftovers that are no files of ours, but blocks in them.
    std::set<std::string> sharedFiles;
};

template <>
inline constexpr auto wire<MaterializationExecutor::Outcome> =
    record(required("provider", &MaterializationExecutor::Outcome::provider),
           required("applied", &MaterializationExecutor::Outcome::applied),
           required("skipped", &MaterializationExecutor::Outcome::skipped),
           required("failed", &MaterializationExecutor::Outcome::failed),
           required("notes", &MaterializationExecutor::Outcome::notes));
template <>
inline constexpr auto wire<MaterializationListing> =
    record(required("projectRoot", &MaterializationListing::projectRoot),
           required("dryRun", &MaterializationListing::isDryRun),
           required("providers", &MaterializationListing::providers),
           required("leftovers", &MaterializationListing::leftovers),
           absentWhenEmpty("pruned", &MaterializationListing::pruned));

namespace commands {
namespace {

using printing::plain;
using Outcomes = ProjectMaterializer::Outcomes;
using Run = MaterializationListing;

/// A burst of changes is left to end before it is taken up: so long a pause, so often at most.
constexpr std::chrono::milliseconds settleTime{30};
constexpr int maxSettleRounds = 10;

/// One run as it was asked for. The error is one line for a person: nothing was written.
Result<Run, std::string> carryOut(const ProjectMaterializer& materializer, const ProviderResolvedInput& input,
                                  const MaterializeCommandOptions& options) {
    auto outcomes = options.isDryRun ? materializer.preview(input) : materializer.apply(input);
    if (!outcomes) return failure(outcomes.error());
    Run run{.projectRoot = input.projectRoot.native(),
            .isDryRun = options.isDryRun,
            .providers = *std::move(outcomes),
            .leftovers = {},
            .pruned = std::nullopt,
            .sharedFiles = {}};
    const auto leftovers = materializer.leftovers(input, run.providers);
    if (!leftovers) return failure(leftovers.error());
    for (const auto& leftover : *leftovers) {
        run.leftovers.push_back(leftover.path.native());
        if (leftover.kind == ProviderLeftovers::Leftover::Kind::block)
            run.sharedFiles.insert(leftover.path.native());
    }
    if (!options.prunes || run.leftovers.empty()) return run;
    // What was written stands, whatever comes of this.
    auto pruned = options.isDryRun ? materializer.previewPrune(input, *leftovers)
                                   : materializer.prune(input, *leftovers);
    run.pruned = pruned ? *std::move(pruned)
                        : MaterializationExecutor::Outcome{{}, {}, run.leftovers, {pruned.error()}};
    return run;
}

bool hasFailed(const Run& run) {
    const auto failed = [](const auto& outcome) { return !outcome.failed.empty(); };
    return std::any_of(run.providers.begin(), run.providers.end(), failed) ||
           (run.pruned && failed(*run.pruned));
}

/// Whether it is worth telling, in a row of runs.
bool hasDoneAnything(const Run& run) {
    const auto applied = [](const auto& outcome) { return !outcome.applied.empty(); };
    return hasFailed(run) || run.pruned || std::any_of(run.providers.begin(), run.providers.end(), applied);
}

void printRun(const Run& run) {
    const auto print = [&](std::string_view word, const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            const auto shown = std::filesystem::path(path).lexically_relative(run.projectRoot).native();
            const auto* what = run.sharedFiles.contains(path) ? " (our block in it)" : "";
            printing::line(fmt::format("  {:<12} {}{}", word, plain(shown), what));
        }
    };
    const auto printNotes = [](const MaterializationExecutor::Outcome& outcome) {
        for (const auto& note : outcome.notes) printing::lines("  note: " + note);
    };
    for (const auto& outcome : run.providers) {
        printing::line(fmt::format("{}: {} {}, {} in line already, {} {}", outcome.provider,
                                   outcome.applied.size(), run.isDryRun ? "to write" : "written",
                                   outcome.skipped.size(), outcome.failed.size(),
                                   run.isDryRun ? "would fail" : "failed"));
        print(run.isDryRun ? "would write" : "written", outcome.applied);
        print(run.isDryRun ? "would fail" : "failed", outcome.failed);
        printNotes(outcome);
    }
    if (run.pruned) {
        printing::line(fmt::format("Left over from earlier runs: {} {}, {} failed",
                                   run.pruned->applied.size(), run.isDryRun ? "to remove" : "removed",
                                   run.pruned->failed.size()));
        print(run.isDryRun ? "would remove" : "removed", run.pruned->applied);
        print("failed", run.pruned->failed);
        printNotes(*run.pruned);
    } else if (!run.leftovers.empty()) {
        printing::line(
            "Left over from earlier runs, with nothing here that asks for it (--prune removes it):");
        print("left over", run.leftovers);
    }
}

void print(const ProjectMaterializer& materializer, const ProviderResolvedInput& input, const Run& run,
           bool json, JSONStyle style) {
    if (json) {
        printing::line(encodeJSON(run, style));
    } else {
        printRun(run);
    }
    // What is amiss in the configuration stops nothing; a person wants to know of it all the same.
    for (const auto& line : materializer.sources(input).unreadable()) printing::error(plain(line));
    if (!input.diagnostics.empty())
        printing::error(fmt::format("{} problem(s) in the configuration: tarvo doctor tells them.",
                                    input.diagnostics.size()));
}

/// The configuration in force, with everything watched that could change it from here on.
Result<ProviderResolvedInput, WatchError> resolveWatched(const ProjectMaterializer& materializer,
                                                         const std::filesystem::path& cwd,
                                                         DirectoryWatcher& watcher) {
    while (true) {
        auto input = materializer.resolve(cwd);
        const auto hasNew = watcher.watch(materializer.sources(input).watched());
        if (!hasNew) return failure(hasNew.error());
        if (!*hasNew) return input;
    }
}

}  // namespace

int materialize(const HostPaths& paths, const MaterializeCommandOptions& options) {
    const auto materializer = projectMaterializer(paths, options.project);
    const auto input = materializer.resolve(std::filesystem::current_path());
    const auto run = carryOut(materializer, input, options);
    if (!run) {
        printing::error(plain(run.error()));
        return failed;
    }
    print(materializer, input, *run, options.json, {.pretty = true});
    return hasFailed(*run) ? failed : succeeded;
}

int watchProject(const HostPaths& paths, const MaterializeCommandOptions& options) {
    const auto ending = blockEndingSignals();
    const FileDescriptor stop(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    const auto materializer = projectMaterializer(paths, options.project);
    const auto cwd = std::filesystem::current_path();
    auto watcher = DirectoryWatcher::open();
    if (!watcher) {
        printing::error(plain(watcher.error().message()));
        return failed;
    }
    for (bool isFirst = true;; isFirst = false) {
        const auto input = resolveWatched(materializer, cwd, *watcher);
        if (!input) {
            printing::error(plain(input.error().message()));
            return failed;
        }
        const auto run = carryOut(materializer, *input, options);
        if (!run) {
            printing::error(plain(run.error()));
            if (isFirst) return failed;
        } else if (isFirst || hasDoneAnything(*run)) {
            print(materializer, *input, *run, options.json, {});
        }
        if (isFirst && !options.json) printing::line("Watching for changes; Ctrl-C ends it.");
        if (watcher->wait(std::nullopt, stop.number()) == DirectoryWatcher::Event::stopped) return succeeded;
        for (int round = 0; round < maxSettleRounds; ++round) {
            if (watcher->wait(settleTime, stop.number()) != DirectoryWatcher::Event::changed) break;
        }
    }
}

}  // namespace commands
}  // namespace tarvo
