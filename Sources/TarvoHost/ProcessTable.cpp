#include "TarvoHost/ProcessTable.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {
namespace {

/// A file of /proc, whose size the system does not tell beforehand; empty when the process is gone.
std::string readProcFile(const std::string& path) {
    std::string text;
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::array<char, 4096> chunk;
    ssize_t count = 0;
    while (file.isOpen() && (count = ::read(file.number(), chunk.data(), chunk.size())) > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return text;
}

/// Reads "pid (name) state ppid pgrp session ... starttime ..." (proc(5)); the name may hold blanks and
/// parentheses.
std::optional<ProcessEntry> readEntry(pid_t pid) {
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view left = std::string_view(text).substr(nameEnd + 1);
    while (true) {
        const auto begin = left.find_first_not_of(" \n");
        if (begin == std::string_view::npos) break;
        left.remove_prefix(begin);
        const auto end = std::min(left.find_first_of(" \n"), left.size());
        fields.push_back(left.substr(0, end));
        left.remove_prefix(end);
    }
    constexpr std::size_t startTimeField = 19;  // the 22nd of the file; the first here is its third
    if (fields.size() <= startTimeField) return std::nullopt;
    const auto read = [&](std::size_t field, auto& value) {
        std::from_chars(fields[field].data(), fields[field].data() + fields[field].size(), value);
    };
    ProcessEntry entry;
    entry.pid = pid;
    entry.state = fields[0].front();
    read(1, entry.parent);
    read(3, entry.session);
    read(startTimeField, entry.startTicks);
    return entry;
}

const std::string& thisBoot() {
    static const std::string id = [] {
        auto text = readProcFile("/proc/sys/kernel/random/boot_id");
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }();
    return id;
}

bool isEnded(const ProcessEntry& entry) {
    return entry.state == 'Z' || entry.state == 'X';
}

/// Signals that very process: the descriptor pins it, and its start time tells that it is the one meant.
void signalProcess(const ProcessEntry& entry, int number) {
    const FileDescriptor process(static_cast<int>(::syscall(SYS_pidfd_open, entry.pid, 0)));
    if (!process.isOpen()) return;
    const auto present = readEntry(entry.pid);
    if (!present || present->startTicks != entry.startTicks) return;
    ::syscall(SYS_pidfd_send_signal, process.number(), number, nullptr, 0);
}

}  // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid) {
    const auto entry = readEntry(pid);
    if (!entry) return std::nullopt;
    return ProcessIdentity{pid, entry->startTicks, thisBoot()};
}

bool ProcessIdentity::isRunning() const {
    if (bootID != thisBoot()) return false;
    const auto entry = readEntry(static_cast<pid_t>(pid));
    return entry && entry->startTicks == startTicks && !isEnded(*entry);
}

ProcessTable ProcessTable::now() {
    ProcessTable table;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir("/proc"), &::closedir);
    if (!directory) return table;
    while (const dirent* name = ::readdir(directory.get())) {
        pid_t pid = 0;
        const std::string_view text(name->d_name);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), pid);
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) continue;
        if (auto entry = readEntry(pid)) table.entries_.push_back(*entry);
    }
    return table;
}

std::optional<ProcessEntry> ProcessTable::find(const ProcessIdentity& identity) const {
    if (identity.bootID != thisBoot()) return std::nullopt;
    for (const auto& entry : entries_) {
        if (entry.pid == identity.pid && entry.startTicks == identity.startTicks && !isEnded(entry))
            return entry;
    }
    return std::nullopt;
}

std::vector<ProcessEntry> ProcessTable::descendants(pid_t root) const {
    std::vector<ProcessEntry> found;
    std::set<pid_t> parents{root};
    // A parent may stand behind its child in the table, so go on until nothing new turns up.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : entries_) {
            if (!parents.contains(entry.parent) || parents.contains(entry.pid)) continue;
            parents.insert(entry.pid);
            found.push_back(entry);
            grew = true;
        }
    }
    std::erase_if(found, isEnded);
    return found;
}

bool hasEnvironmentEntry(pid_t pid, std::string_view entry) {
    const auto text = readProcFile("/proc/" + std::to_string(pid) + "/environ");
    std::string_view left = text;
    while (!left.empty()) {
        const auto end = std::min(left.find('\0'), left.size());
        if (left.substr(0, end) == entry) return true;
        left.remove_prefix(std::min(end + 1, left.size()));
    }
    return false;
}

bool endProcesses(const std::function<std::vector<ProcessEntry>(const ProcessTable&)>& select,
                  std::chrono::milliseconds grace) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds killTime{2000};
    constexpr std::chrono::milliseconds pause{10};
    const auto asked = Clock::now();
    // Who was once chosen stays chosen: when a parent ends first, its children are no longer found below it.
    std::map<pid_t, std::uint64_t> known;
    std::set<pid_t> told;
    const auto stillRunning = [&] {
        const auto table = ProcessTable::now();
        for (const auto& entry : select(table)) known.insert_or_assign(entry.pid, entry.startTicks);
        const auto isKnown = [&](const ProcessEntry& entry) {
            const auto at = known.find(entry.pid);
            return at != known.end() && at->second == entry.startTicks;
        };
        // A number that has been given out again has children of its own.
        for (const auto& entry : table.entries()) {
            if (!isKnown(entry)) continue;
            for (const auto& child : table.descendants(entry.pid))
                known.insert_or_assign(child.pid, child.startTicks);
        }
        std::vector<ProcessEntry> running;
        for (const auto& entry : table.entries()) {
            if (isKnown(entry) && !isEnded(entry)) running.push_back(entry);
        }
        return running;
    };
    while (true) {
        const auto running = stillRunning();
        if (running.empty()) return true;
        const auto passed = Clock::now() - asked;
        if (passed >= grace + killTime) return false;
        for (const auto& entry : running) {
            if (passed >= grace) {
                signalProcess(entry, SIGKILL);
            } else if (told.insert(entry.pid).second) {
                // A shell leaves at a hang-up where it would ignore a request to terminate; a stopped one
                // must run to hear it.
                for (const int number : {SIGHUP, SIGTERM, SIGCONT}) signalProcess(entry, number);
            }
        }
        std::this_thread::sleep_for(pause);
    }
}

void reapAdopted(const std::vector<pid_t>& ours) {
    // Most of the time there is nothing to reap, which one question tells.
    siginfo_t ended{};
    if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0) return;
    const auto table = ProcessTable::now();
    for (const auto& entry : table.entries()) {
        if (entry.parent != getpid() || entry.state != 'Z') continue;
        if (std::find(ours.begin(), ours.end(), entry.pid) == ours.end())
            ::waitpid(entry.pid, nullptr, WNOHANG);
    }
}

}  // namespace tarvo
