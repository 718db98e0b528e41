#include <fmt/format.h>

#include <map>

#include "Commands.hpp"
#include "Printing.hpp"
#include "TarvoHost/AuditLog.hpp"

namespace tarvo::commands {
namespace {

/// One record a call: each end goes to where its beginning stands.
std::vector<AuditRecord> folded(const std::vector<AuditRecord>& records) {
    std::vector<AuditRecord> calls;
    std::map<std::string, std::size_t> begun;
    for (const auto& record : records) {
        const auto beginning = record.event == "end" ? begun.find(record.call) : begun.end();
        if (beginning != begun.end()) {
            calls[beginning->second].outcome = record.outcome;
            continue;
        }
        if (record.event == "begin") begun[record.call] = calls.size();
        calls.push_back(record);
    }
    return calls;
}

std::vector<AuditRecord> newest(std::vector<AuditRecord> records, std::size_t count) {
    if (count > 0 && count < records.size()) {
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(count));
    }
    return records;
}

}  // namespace

int audit(const HostPaths& paths, const AuditOptions& options) {
    using printing::plain;
    const auto reading = AuditLog::read(paths.audit());
    if (!reading) {
        printing::error(reading.error());
        return failed;
    }
    if (options.json) {
        for (const auto& record : newest(reading->records, options.last)) printing::line(encodeJSON(record));
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const auto& call : newest(folded(reading->records), options.last)) {
            rows.push_back({call.at, plain(call.agentName), plain(call.tool), call.decision,
                            call.outcome.empty() ? "running" : call.outcome, call.approval});
        }
        printing::table({"AT", "AGENT", "TOOL", "DECISION", "OUTCOME", "REQUEST"}, rows,
                        "No call is on record.");
    }
    if (reading->unreadableLines > 0)
        printing::error(fmt::format("{} line(s) are no records", reading->unreadableLines));
    return succeeded;
}

}  // namespace tarvo::commands
