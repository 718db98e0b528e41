#include "TarvoHost/ProcessLedger.hpp"

#include <unistd.h>

#include <set>

namespace tarvo {
namespace {

constexpr std::chrono::milliseconds leftoverGrace{500};

/// Those of the recorded processes that still run, and what outlived them.
std::vector<ProcessEntry> leftovers(const std::vector<StartedProcess>& recorded, const ProcessTable& table) {
    std::vector<ProcessEntry> found;
    std::set<pid_t> covered;
    for (const auto& started : recorded) {
        const auto entry = table.find(started.process);
        if (!entry) continue;
        found.push_back(*entry);
        covered.insert(entry->pid);
        for (const auto& below : table.descendants(entry->pid)) covered.insert(below.pid);
    }
    for (const auto& started : recorded) {
        // A host that was itself started from such a session must not end itself.
        if (started.marker.empty() || hasEnvironmentEntry(::getpid(), started.marker)) continue;
        for (const auto& entry : table.entries()) {
            // What has ended shows no environment.
            if (covered.contains(entry.pid) || !hasEnvironmentEntry(entry.pid, started.marker)) continue;
            found.push_back(entry);
            covered.insert(entry.pid);
        }
    }
    return found;
}

}  // namespace

Result<std::size_t, std::string> ProcessLedger::endLeftovers(Milliseconds now, HostNotices& notices) {
    const std::lock_guard lock(mutex_);
    // A record that can't be read names nobody, and nobody is ended on a guess.
    const auto recorded = loadState<std::vector<StartedProcess>>(path_, now, notices);
    if (!recorded) return failure(recorded.error());
    const auto started = recorded->value_or(std::vector<StartedProcess>());
    const auto leftover = leftovers(started, ProcessTable::now()).size();
    endProcesses([&](const ProcessTable& table) { return leftovers(started, table); }, leftoverGrace);
    if (auto saved = save(); !saved) return failure(saved.error());
    return leftover;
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
