#include <fmt/format.h>

#include "Commands.hpp"
#include "Printing.hpp"
#include "TarvoHost/AuditLog.hpp"

namespace tarvo::commands {

int audit(const HostPaths& paths, const AuditOptions& options) {
    using printing::plain;
    const auto reading = AuditLog::read(paths.audit());
    if (!reading) {
        printing::error(reading.error());
        return failed;
    }
    const auto& records = reading->records;
    const auto first = options.last > 0 && options.last < records.size() ? records.size() - options.last : 0;
    std::vector<std::vector<std::string>> rows;
    for (auto i = first; i < records.size(); ++i) {
        const auto& record = records[i];
        if (options.json) {
            printing::line(encodeJSON(record));
            continue;
        }
        rows.push_back({record.at, record.event, plain(record.agentName), plain(record.tool), record.decision,
                        record.outcome.empty() ? "-" : record.outcome, record.approval});
    }
    if (!options.json) {
        printing::table({"AT", "EVENT", "AGENT", "TOOL", "DECISION", "OUTCOME", "REQUEST"}, rows,
                        "No call is on record.");
    }
    if (reading->unreadableLines > 0)
        printing::error(fmt::format("{} line(s) are no records", reading->unreadableLines));
    return succeeded;
}

}  // namespace tarvo::commands
