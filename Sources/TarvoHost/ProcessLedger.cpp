#include "TarvoHost/ProcessLedger.hpp"

namespace tarvo {
namespace {

constexpr std::chrono::milliseconds leftoverGrace{500};

}  // namespace

Result<std::size_t, std::string> ProcessLedger::endLeftovers(Milliseconds now, HostNotices& notices) {
    const std::lock_guard lock(mutex_);
    // A record that can't be read names nobody, and nobody is ended on a guess.
    const auto recorded = loadState<std::vector<StartedProcess>>(path_, now, notices);
    if (!recorded) return failure(recorded.error());
    std::vector<ProcessIdentity> alive;
    for (const auto& started : recorded->value_or(std::vector<StartedProcess>())) {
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
    if (auto saved = save(); !saved) return failure(saved.error());
    return alive.size();
}

Result<void, std::string> ProcessLedger::save() {
    return saveState(path_, started_);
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
