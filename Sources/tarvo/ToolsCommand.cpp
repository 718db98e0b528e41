#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

using printing::plain;

int listTools(const HostPaths& paths, bool json) {
    const auto print = [](const std::vector<ToolListing>& tools) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& tool : tools) {
            std::string off;
            for (const auto& agent : tool.disabledFor) off += (off.empty() ? "" : ", ") + plain(agent);
            rows.push_back({tool.name, std::string(wireWord(tool.sideEffects)),
                            std::string(wireWord(tool.policy)), off.empty() ? "-" : off});
        }
        printing::table({"TOOL", "SIDE EFFECT", "POLICY", "OFF FOR"}, rows, "There are no tools.");
    };
    return printing::list<std::vector<ToolListing>>(paths, {.operation = "tools"}, json, print);
}

int enableTool(const HostPaths& paths, const std::string& tool, const std::string& agent, bool enabled) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>(
        {.operation = "tools.enable", .tool = tool, .agent = agent, .flag = enabled}));
}

int setToolPolicy(const HostPaths& paths, const std::string& tool, std::optional<ToolPolicy> policy) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>(
        {.operation = "tools.policy", .tool = tool, .policy = policy}));
}

}  // namespace tarvo::commands
