#include "TarvoHost/ProcessLedger.hpp"

#include "Platform/Files.hpp"

namespace tarvo {
namespace {

constexpr std::chrono::milliseconds leftoverGrace{500};
constexpr std::size_t maxFileBytes = std::size_t{16} << 20;

}  // namespace

std::size_t ProcessLedger::endLeftovers() {
    const auto text = readFile(path_, maxFileBytes);
    if (!text) return 0;
    // A ledger that can't be read names nobody, and nobody is ended on a guess.
    const auto recorded = decodeJSON<std::vector<StartedProcess>>(*text);
    if (!recorded) return 0;
    std::vector<ProcessIdentity> alive;
    for (const auto& started : *recorded) {
        if (started.process.isRunning()) alive.push_back(started.process);
    }
    endProcesses(
        [&](const ProcessTable& table) {
            std::vector<ProcessEntry> chosen;
            for (const auto& identity : alive) {
                if (auto entry = table.find(identity)) chosen.push_back(*entry);
            }
            return chosen;
        },
        leftoverGrace);
    return alive.size();
}

Result<void, std::string> ProcessLedger::save() {
    auto written = writeFileAtomically(path_, encodeJSON(started_, storedJSON) + "\n", 0600);
    if (!written) return failure(written.error().message());
    return {};
}

Result<void, std::string> ProcessLedger::add(StartedProcess started) {
    const std::lock_guard lock(mutex_);
    started_.push_back(std::move(started));
    auto saved = save();
    if (!saved) started_.pop_back();
    return saved;
}

void ProcessLedger::remove(const ProcessIdentity& process) {
    const std::lock_guard lock(mutex_);
    std::erase_if(started_, [&](const StartedProcess& started) { return started.process == process; });
    // Left in the file, it names a process that has ended, which the next start sees.
    (void)save();
}

std::vector<StartedProcess> ProcessLedger::running() {
    const std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace tarvo
