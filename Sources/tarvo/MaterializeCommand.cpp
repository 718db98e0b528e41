#include <fmt/format.h>
#include <sys/signalfd.h>

#include <algorithm>
#include <csignal>

#include "Commands.hpp"
#include "JSON/JSONCodec.hpp"
#include "Printing.hpp"

namespace tarvo {

/// One run, for a program that reads it.
struct MaterializationListing {
    std::string projectRoot;
    /// Nothing was written: the lists tell what would be.
    bool isDryRun = false;
    ProjectMaterializer::Outcomes providers;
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
           required("providers", &MaterializationListing::providers));

namespace commands {
namespace {

using printing::plain;
using Outcomes = ProjectMaterializer::Outcomes;

/// A burst of changes is left to end before it is taken up: so long a pause, so often at most.
constexpr std::chrono::milliseconds settleTime{30};
constexpr int maxSettleRounds = 10;

bool hasFailed(const Outcomes& outcomes) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [](const auto& each) { return !each.failed.empty(); });
}

bool hasWritten(const Outcomes& outcomes) {
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [](const auto& each) { return !each.applied.empty(); });
}

void printOutcomes(const std::filesystem::path& root, const Outcomes& outcomes, bool isDryRun) {
    const auto print = [&](std::string_view word, const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            const auto shown = std::filesystem::path(path).lexically_relative(root).native();
            printing::line(fmt::format("  {:<12} {}", word, plain(shown)));
        }
    };
    for (const auto& outcome : outcomes) {
        printing::line(fmt::format("{}: {} {}, {} in line already, {} {}", outcome.provider,
                                   outcome.applied.size(), isDryRun ? "to write" : "written",
                                   outcome.skipped.size(), outcome.failed.size(),
                                   isDryRun ? "would fail" : "failed"));
        print(isDryRun ? "would write" : "written", outcome.applied);
        print(isDryRun ? "would fail" : "failed", outcome.failed);
        for (const auto& note : outcome.notes) printing::lines("  note: " + note);
    }
}

void print(const ProviderResolvedInput& input, const Outcomes& outcomes,
           const MaterializeCommandOptions& options, JSONStyle style) {
    if (options.json) {
        const MaterializationListing listing{input.projectRoot.native(), options.isDryRun, outcomes};
        printing::line(encodeJSON(listing, style));
    } else {
        printOutcomes(input.projectRoot, outcomes, options.isDryRun);
    }
    // What is amiss in the configuration stops nothing; a person wants to know of it all the same.
    if (!input.diagnostics.empty())
        printing::error(fmt::format("{} problem(s) in the configuration: tarvo doctor tells them.",
                                    input.diagnostics.size()));
}

/// A descriptor that turns readable when the program is to end. Before any thread starts.
FileDescriptor endingSignals() {
    sigset_t ending;
    ::sigemptyset(&ending);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    return FileDescriptor(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
}

/// The configuration in force, with everything watched that could change it from here on.
Result<ProviderResolvedInput, WatchError> resolveWatched(const ProjectMaterializer& materializer,
                                                         const std::filesystem::path& cwd,
                                                         DirectoryWatcher& watcher) {
    while (true) {
        auto input = materializer.resolve(cwd);
        const auto hasNew = watcher.watch(materializer.sources(input));
        if (!hasNew) return failure(hasNew.error());
        if (!*hasNew) return input;
    }
}

}  // namespace

int materialize(const HostPaths& paths, const MaterializeCommandOptions& options) {
    const auto materializer = projectMaterializer(paths, options.project);
    const auto input = materializer.resolve(std::filesystem::current_path());
    const auto outcomes = options.isDryRun ? materializer.preview(input) : materializer.apply(input);
    if (!outcomes) {
        printing::error(plain(outcomes.error()));
        return failed;
    }
    print(input, *outcomes, options, {.pretty = true});
    return hasFailed(*outcomes) ? failed : succeeded;
}

int watchProject(const HostPaths& paths, const MaterializeCommandOptions& options) {
    const auto stop = endingSignals();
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
        const auto outcomes = materializer.apply(*input);
        if (!outcomes) {
            printing::error(plain(outcomes.error()));
            if (isFirst) return failed;
        } else if (isFirst || hasWritten(*outcomes) || hasFailed(*outcomes)) {
            print(*input, *outcomes, options, {});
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
