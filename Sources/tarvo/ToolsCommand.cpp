#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

int tell(const Result<OperatorLines, OperatorFailure>& done) {
    if (!done) return printing::report(done.error());
    for (const auto& text : done->lines) printing::line(plain(text));
    return succeeded;
}

}  // namespace

int listTools(const HostPaths& paths, bool json) {
    const auto tools = OperatorClient(paths).ask<std::vector<ToolListing>>({.operation = "tools"});
    if (!tools) return printing::report(tools.error());
    if (json) {
        printing::line(encodeJSON(*tools, {.pretty = true}));
        return succeeded;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& tool : *tools) {
        std::string off;
        for (const auto& agent : tool.disabledFor) off += (off.empty() ? "" : ", ") + plain(agent);
        rows.push_back({tool.name, std::string(wireWord(tool.sideEffects)),
                        std::string(wireWord(tool.policy)), off.empty() ? "-" : off});
    }
    printing::table({"TOOL", "SIDE EFFECT", "POLICY", "OFF FOR"}, rows, "There are no tools.");
    return succeeded;
}

int enableTool(const HostPaths& paths, const std::string& tool, const std::string& agent, bool enabled) {
    return tell(OperatorClient(paths).ask<OperatorLines>(
        {.operation = "tools.enable", .tool = tool, .agent = agent, .flag = enabled}));
}

int setToolPolicy(const HostPaths& paths, const std::string& tool, std::optional<ToolPolicy> policy) {
    return tell(OperatorClient(paths).ask<OperatorLines>(
        {.operation = "tools.policy", .tool = tool, .policy = policy}));
}

}  // namespace tarvo::commands
