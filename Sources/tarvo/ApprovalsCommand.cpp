#include <fmt/format.h>

#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

void print(const std::vector<ApprovalListing>& approvals, bool json) {
    if (json) return printing::line(encodeJSON(approvals));
    std::vector<std::vector<std::string>> rows;
    for (const auto& request : approvals) {
        rows.push_back({request.id, std::string(wireWord(request.state)),
                        printing::duration(request.timeLeftMS), plain(request.agentName),
                        plain(request.summary)});
    }
    printing::table({"ID", "STATE", "TIME LEFT", "AGENT", "CALL"}, rows, "Nothing waits for you.");
}

}  // namespace

int listApprovals(const HostPaths& paths, bool json) {
    const auto list = OperatorClient(paths).ask<ApprovalList>({.operation = "approvals"});
    if (!list) return printing::report(list.error());
    print(list->approvals, json);
    return succeeded;
}

int watchApprovals(const HostPaths& paths, bool json) {
    const OperatorClient client(paths);
    auto list = client.ask<ApprovalList>({.operation = "approvals"});
    while (list) {
        print(list->approvals, json);
        const auto shown = list->revision;
        while (list && list->revision == shown) {
            list = client.ask<ApprovalList>({.operation = "approvals.after", .seen = shown});
        }
    }
    return printing::report(list.error());
}

int decideApproval(const HostPaths& paths, const std::string& id, bool approve) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>(
        {.operation = "approvals.decide", .id = id, .flag = approve}));
}

}  // namespace tarvo::commands
