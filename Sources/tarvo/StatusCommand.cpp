#include <fmt/format.h>

#include "Commands.hpp"
#include "Platform/Time.hpp"
#include "Printing.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

void printSurfaces(const HostStatus& status) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& pane : status.panes) {
        const auto state = pane.kind == "bit page" ? "stored" : pane.status;
        rows.push_back({pane.kind, plain(pane.title), state, plain(pane.createdBy), pane.id});
    }
    for (const auto& window : status.browserWindows) {
        rows.push_back(
            {"browser window", plain(window.title), window.runtime, plain(window.createdBy), window.id});
    }
    for (const auto& canvas : status.canvases) {
        rows.push_back({"canvas", plain(canvas.title), fmt::format("revision {}", canvas.revision),
                        canvas.createdBy.empty() ? "-" : plain(canvas.createdBy), canvas.id});
    }
    printing::table({"SURFACE", "TITLE", "STATE", "MADE BY", "ID"}, rows, "No surfaces are open.");
}

}  // namespace

int status(const HostPaths& paths, bool json) {
    const auto print = [](const HostStatus& status) {
        printing::line(fmt::format("Host process {} on 127.0.0.1 port {}, since {}", status.pid, status.port,
                                   iso8601Seconds(status.startedAtMS)));
        printing::line(fmt::format("Home {}", status.home));
        printing::line(fmt::format(
            "{} workspace(s), {} agent(s), {} request(s) waiting for you, {} open plan(s)",
            status.workspaces.size(), status.agentCount, status.pendingApprovals, status.openPlans));
        printSurfaces(status);
        for (const auto& notice : status.notices) printing::line("! " + plain(notice));
    };
    return printing::list<HostStatus>(paths, {.operation = "status"}, json, print);
}

}  // namespace tarvo::commands
