#include <fmt/format.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <optional>

#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/Migration/CanvasMigrator.hpp"
#include "CanvasCommands.hpp"
#include "Commands.hpp"
#include "Confirmation.hpp"
#include "EndingSignals.hpp"
#include "Printing.hpp"
#include "StoppedCanvases.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

int printFailures(const std::vector<CanvasMigrationFailure>& failures) {
    for (const auto& each : failures) {
        const auto detail = each.reason.detail();
        printing::line("  failed: " + plain(each.description()) +
                       (detail.empty() ? "" : " (" + plain(detail) + ")"));
    }
    return failures.empty() ? succeeded : failed;
}

void printSummary(const WorkspaceRecord& workspace, const std::string& summary) {
    printing::line(fmt::format("Workspace {}: {}", plain(workspace.name), plain(summary)));
}

/// Whether the person wants a run to end; noticed once, it stays so.
class EndWish {
  public:
    EndWish() : ending_(blockEndingSignals()) {}
    bool isThere() {
        const timespec atOnce{};
        isThere_ = isThere_ || ::sigtimedwait(&ending_, nullptr, &atOnce) > 0;
        return isThere_;
    }

  private:
    const sigset_t ending_;
    bool isThere_ = false;
};

int migrate(CanvasMigrator& migrator, const WorkspaceRecord& workspace, bool isDryRun) {
    const auto report = migrator.run(workspace.id, !isDryRun);
    printSummary(workspace, report.summary());
    if (report.backupPath && !isDryRun)
        printing::line(fmt::format("  {} of {} file(s) in {}",
                                   report.backupWasCreatedByThisRun ? "backup" : "earlier backup",
                                   report.backupFileCount, plain(report.backupPath->native())));
    const int status = printFailures(report.failures);
    return report.wasInterrupted ? failed : status;
}

/// Finds the workspace and does the work on it.
int withWorkspace(const HostPaths& paths, const std::string& named,
                  const std::function<int(CanvasFileStore&, const WorkspaceRecord&)>& work) {
    return withStoppedCanvases(paths, CanvasAccess::change, [&](const CanvasCatalogue& catalogue) {
        const auto workspace = CanvasNames::workspace(catalogue.workspaces(), named);
        if (!workspace) {
            printing::error(workspace.error());
            return failed;
        }
        CanvasFileStore files(paths.canvases());
        return work(files, *workspace);
    });
}

}  // namespace

int migrateCanvases(const HostPaths& paths, const CanvasMigrateOptions& options) {
    // A dry run leaves nothing to end well: it just ends.
    std::optional<EndWish> wish;
    if (!options.isDryRun) wish.emplace();
    const auto access = options.isDryRun ? CanvasAccess::read : CanvasAccess::change;
    return withStoppedCanvases(paths, access, [&](const CanvasCatalogue& catalogue) {
        auto workspaces = catalogue.workspaces();
        if (!options.all) {
            auto meant = CanvasNames::workspace(workspaces, options.workspace);
            if (!meant) {
                printing::error(meant.error());
                return failed;
            }
            workspaces = {*std::move(meant)};
        }
        const SystemClock clock;
        CanvasFileStore files(paths.canvases());
        CanvasMigrator migrator(files, clock, CanvasWorkspaceLibrary::defaultOperator(),
                                [&](const CanvasMigrationCheckpoint&) { return wish && wish->isThere(); });
        int status = succeeded;
        for (const auto& workspace : workspaces) {
            if (wish && wish->isThere()) {
                printSummary(workspace, "left alone, as you asked to stop; the same command goes on.");
                status = failed;
            } else {
                status = std::max(status, migrate(migrator, workspace, options.isDryRun));
            }
        }
        if (workspaces.empty()) printing::line("There are no workspaces.");
        return status;
    });
}

int rollBackCanvases(const HostPaths& paths, const std::string& workspace, bool assumesYes) {
    return withWorkspace(paths, workspace, [&](CanvasFileStore& files, const WorkspaceRecord& found) {
        const auto question = fmt::format(
            "Workspace {} goes back to the {}: scenes and sidecars are written from the logs, which stay but "
            "are not in use any more. Do it?",
            plain(found.name), description(CanvasStorageEngine::snapshot));
        if (!isConfirmed(question, assumesYes)) return failed;
        const SystemClock clock;
        const auto report =
            CanvasMigrator(files, clock, CanvasWorkspaceLibrary::defaultOperator()).rollBack(found.id);
        printSummary(found, report.summary());
        return printFailures(report.failures);
    });
}

int restoreCanvases(const HostPaths& paths, const std::string& workspace, bool assumesYes) {
    return withWorkspace(paths, workspace, [&](CanvasFileStore& files, const WorkspaceRecord& found) {
        const auto question = fmt::format(
            "Workspace {} goes back to the files of before its migration: what was changed since is set "
            "aside and not deleted. Do it?",
            plain(found.name));
        if (!isConfirmed(question, assumesYes)) return failed;
        const SystemClock clock;
        const auto report =
            CanvasMigrator(files, clock, CanvasWorkspaceLibrary::defaultOperator()).restoreBackup(found.id);
        printSummary(found, report.summary());
        if (report.setAsidePath)
            printing::line("  what was there is in " + plain(report.setAsidePath->native()));
        return printFailures(report.failures);
    });
}

}  // namespace tarvo::commands
