#include <fmt/format.h>

#include <algorithm>

#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

using printing::plain;

int listLimits(const HostPaths& paths, bool json) {
    const auto print = [](const std::vector<LimitListing>& limits) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& listing : limits) {
            std::string used;
            for (const auto& [agent, count] : listing.createdByAgent) {
                if (count > 0) used += fmt::format("{}{} {}", used.empty() ? "" : ", ", plain(agent), count);
            }
            const auto& limit = listing.limit;
            rows.push_back({std::string(wireWord(listing.resource)),
                            fmt::format("{} per {} s", limit.maxPerInterval, limit.intervalMS / 1000),
                            std::to_string(limit.totalCap), used.empty() ? "-" : used});
        }
        printing::table({"RESOURCE", "RATE", "CAP", "CREATED SO FAR"}, rows, "There are no limits.");
    };
    return printing::list<std::vector<LimitListing>>(paths, {.operation = "limits"}, json, print);
}

int setLimit(const HostPaths& paths, const LimitOptions& options) {
    const OperatorClient client(paths);
    const auto limits = client.ask<std::vector<LimitListing>>({.operation = "limits"});
    if (!limits) return printing::report(limits.error());
    const auto present = std::find_if(limits->begin(), limits->end(), [&](const LimitListing& listing) {
        return listing.resource == options.resource;
    });
    if (present == limits->end()) return failed;
    const auto& old = present->limit;
    const CreationLimit limit(options.rate.value_or(old.maxPerInterval),
                              options.seconds ? *options.seconds * 1000 : old.intervalMS,
                              options.cap.value_or(old.totalCap));
    return printing::report(
        client.ask<OperatorLines>({.operation = "limits.set", .resource = options.resource, .limit = limit}));
}

}  // namespace tarvo::commands
