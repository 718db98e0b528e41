#include <fmt/format.h>

#include "CanvasCommands.hpp"
#include "Commands.hpp"
#include "Platform/Time.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

using printing::plain;

int grantOnCanvas(const HostPaths& paths, const CanvasChoice& which, const std::string& agent,
                  CanvasRole role) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>({.operation = "canvas.grant",
                                                                      .agent = agent,
                                                                      .canvas = which.canvas,
                                                                      .workspace = which.workspace,
                                                                      .role = role}));
}

int listProposals(const HostPaths& paths, const CanvasChoice& which, bool json) {
    const auto print = [](const std::vector<CanvasProposalListing>& proposals) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& proposal : proposals) {
            rows.push_back({proposal.id, iso8601Seconds(proposal.proposedAtMS), plain(proposal.proposedBy),
                            fmt::format("{} of {}", proposal.operation, proposal.targets.size()),
                            std::to_string(proposal.atRevision), plain(proposal.reason)});
        }
        printing::table({"ID", "PROPOSED", "BY", "CHANGE", "AT REVISION", "REASON"}, rows,
                        "No proposal waits on this canvas.");
    };
    return printing::list<std::vector<CanvasProposalListing>>(
        paths, {.operation = "canvas.proposals", .canvas = which.canvas, .workspace = which.workspace}, json,
        print);
}

int decideProposal(const HostPaths& paths, const CanvasChoice& which, const std::string& proposal,
                   bool approve) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>({.operation = "canvas.decide",
                                                                      .id = proposal,
                                                                      .canvas = which.canvas,
                                                                      .workspace = which.workspace,
                                                                      .flag = approve}));
}

int pauseOnCanvases(const HostPaths& paths, const std::string& agent, bool pauses) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>(
        {.operation = pauses ? "canvas.pause" : "canvas.resume", .agent = agent}));
}

}  // namespace tarvo::commands
