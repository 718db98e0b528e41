#include <fmt/format.h>

#include <memory>

#include "Commands.hpp"
#include "Printing.hpp"
#include "SessionCommands.hpp"
#include "TarvoHost/OperatorWindows.hpp"

namespace tarvo::commands {
namespace {

void printWindow(const WindowListing& window) {
    if (!window.isOpen) {
        printing::line("The window is not open. Open it with: tarvo window open WORKSPACE");
        return;
    }
    const std::string place = window.isKey ? "in front" : "in the background";
    if (window.workspaceID.empty()) {
        printing::line("The window is " + place + " and shows no workspace.");
        return;
    }
    printing::line(fmt::format("The window is {} and shows workspace {} ({}).", place,
                               printing::plain(window.workspaceName), window.workspaceID));
    std::vector<std::vector<std::string>> rows;
    std::string number;
    for (std::size_t column = 0; column < window.grid.size(); ++column) {
        number = std::to_string(column + 1);
        for (const auto& pane : window.grid[column]) {
            std::string marks = pane.isSelected ? "selected" : "";
            if (pane.id == window.solo) marks += marks.empty() ? "alone" : ", alone";
            rows.push_back(
                {number, printing::plain(pane.title), pane.type, marks.empty() ? "-" : marks, pane.id});
        }
    }
    printing::table({"COLUMN", "TITLE", "TYPE", "SHOWN", "ID"}, rows, "It has no panes.");
}

int showWindow(const HostPaths& paths, bool json) {
    return printing::list<WindowListing>(paths, {.operation = "window"}, json, printWindow);
}

int changeWindow(const HostPaths& paths, const std::string& verb, const std::string& workspace) {
    return printing::report(
        OperatorClient(paths).ask<OperatorLines>({.operation = "window." + verb, .workspace = workspace}));
}

}  // namespace

void addWindow(CLI::App& app, CommandAction& action) {
    auto* window = app.add_subcommand("window", "Your window: what it shows, and whether it is in front");
    auto json = std::make_shared<bool>(false);
    auto workspace = std::make_shared<std::string>();
    window->add_flag("--json", *json, "One JSON object");
    window->require_subcommand(0, 1);
    window->callback([&action, window, json] {
        if (!window->get_subcommands().empty()) return;
        action = [json](const HostPaths& paths) { return showWindow(paths, *json); };
    });
    const std::pair<const char*, const char*> changes[] = {
        {"open", "Show a workspace in it, in front"},
        {"close", "Close it; how the workspaces are arranged is kept"},
        {"key", "Bring it forward: agents may select in it"},
        {"background", "Send it back: agents select nothing in it"}};
    for (const auto& [name, description] : changes) {
        auto* change = window->add_subcommand(name, description);
        const std::string verb = name;
        if (verb == "open")
            change->add_option("WORKSPACE", *workspace, "By name or id; by default it shows none");
        change->callback([&action, verb, workspace] {
            action = [verb, workspace](const HostPaths& paths) {
                return changeWindow(paths, verb, *workspace);
            };
        });
    }
}

}  // namespace tarvo::commands
