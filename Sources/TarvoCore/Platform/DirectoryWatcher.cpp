#include "Platform/DirectoryWatcher.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;

// Writing as such is not waited for: a file that is being written is not worth reading yet.
constexpr std::uint32_t watchedEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool cannotBeWatched(int code) {
    return code == ENOENT || code == ENOTDIR || code == EACCES || code == ELOOP || code == ENAMETOOLONG;
}

/// How long `poll` may sleep; rounded up, so that it does not wake just before the time.
int sleepUntil(const std::optional<Clock::time_point>& end) {
    if (!end) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()).count();
    return static_cast<int>(std::clamp<long>(left, 0, INT_MAX));
}

}  // namespace

std::string WatchError::message() const {
    const auto subject = "cannot watch " + (path.empty() ? "for changes" : path) + ": ";
    if (code == ENOSPC)
        return subject + "the system's limit of watched directories is reached (fs.inotify.max_user_watches)";
    if (code == EMFILE)
        return subject + "the system's limit of watching programs is reached (fs.inotify.max_user_instances)";
    return subject + std::generic_category().message(code);
}

DirectoryWatcher::DirectoryWatcher(FileDescriptor queue) : queue_(std::move(queue)) {}

Result<DirectoryWatcher, WatchError> DirectoryWatcher::open() {
    FileDescriptor queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!queue.isOpen()) return failure(WatchError{{}, errno});
    return DirectoryWatcher(std::move(queue));
}

Result<bool, WatchError> DirectoryWatcher::watch(const std::vector<WatchedDirectory>& directories) {
    std::map<int, std::set<std::string>> watched;
    bool hasNew = false;
    std::optional<WatchError> failed;
    for (const auto& directory : directories) {
        if (directory.path.native().find('\0') != std::string::npos) continue;
        // Asked for again as well: the number stays the same as long as the same directory stands at the
        // path, which a list of paths of our own could not tell.
        const int number = ::inotify_add_watch(queue_.number(), directory.path.c_str(), watchedEvents);
        if (number < 0) {
            if (cannotBeWatched(errno)) continue;
            failed = WatchError{directory.path.native(), errno};
            break;
        }
        hasNew = hasNew || !namesOf_.contains(number);
        const auto [place, isFirst] = watched.try_emplace(number, directory.names);
        // Two paths may lead to one directory.
        if (!isFirst && directory.names.empty()) place->second.clear();
        if (!isFirst && !place->second.empty())
            place->second.insert(directory.names.begin(), directory.names.end());
    }
    if (failed) {
        watched.merge(namesOf_);
        namesOf_ = std::move(watched);
        return failure(*std::move(failed));
    }
    for (const auto& [number, names] : namesOf_) {
        if (!watched.contains(number)) ::inotify_rm_watch(queue_.number(), number);
    }
    namesOf_ = std::move(watched);
    return hasNew;
}

DirectoryWatcher::Event DirectoryWatcher::wait(std::optional<std::chrono::milliseconds> timeout, int stop) {
    std::optional<Clock::time_point> end;
    if (timeout) end = Clock::now() + *timeout;
    while (true) {
        std::array<pollfd, 2> waited{{{queue_.number(), POLLIN, 0}, {stop, POLLIN, 0}}};
        const int sleep = sleepUntil(end);
        const int ready = ::poll(waited.data(), waited.size(), sleep);
        if (ready > 0 && waited[1].revents != 0) return Event::stopped;
        if (ready > 0 && drain()) return Event::changed;
        if (ready >= 0 && sleep == 0) return Event::timedOut;
    }
}

bool DirectoryWatcher::drain() {
    bool counts = false;
    alignas(inotify_event) std::array<char, 16384> buffer;
    while (true) {
        const auto length = ::read(queue_.number(), buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return counts;
        for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            at += sizeof event + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) counts = true;
            const auto directory = namesOf_.find(event.wd);
            if (directory == namesOf_.end()) continue;
            const auto& names = directory->second;
            // Without a name it is the directory itself that was moved, removed or given other rights.
            const bool isNamed = event.len > 0;
            if (!isNamed || names.empty() || names.contains(name)) counts = true;
            if ((event.mask & (IN_IGNORED | IN_MOVE_SELF)) == 0) continue;
            if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(queue_.number(), event.wd);
            namesOf_.erase(directory);
        }
    }
}

}  // namespace tarvo
