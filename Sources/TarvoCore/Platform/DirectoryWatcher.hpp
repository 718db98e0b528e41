#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

struct WatchedDirectory {
    std::filesystem::path path;
    /// Only what happens to these names in it counts; none: every name counts.
    std::set<std::string> names{};

    bool operator==(const WatchedDirectory&) const = default;
};

/// Why nothing can be watched. `code` is the system's error number (errno).
struct WatchError {
    /// Empty when the watching as a whole could not begin.
    std::string path;
    int code = 0;

    /// One line for a person. For a limit of the system it names the setting that raises it.
    [[nodiscard]] std::string message() const;

    bool operator==(const WatchError&) const = default;
};

/// Waits for something to change directly inside any of a set of directories: files written and closed,
/// made, removed, renamed in or out, or given other rights. What it says is "look again", not what happened:
/// many changes are one, and one may be told that made no difference. For one thread.
class DirectoryWatcher {
  public:
    [[nodiscard]] static Result<DirectoryWatcher, WatchError> open();

    /// From now on exactly this set is watched. One that does not exist, is no directory or cannot be read is
    /// passed over: watch its parent for its name. A directory is watched as what stands at its path now, and
    /// links on the way are followed; after it was moved or replaced its change is told, and a new call takes
    /// up what stands there then.
    ///
    /// True when one is watched that was not before: what changed in it until now was not seen, so look at
    /// everything once more before waiting. On failure what was watched stays so, and a part of the set
    /// is added.
    [[nodiscard]] Result<bool, WatchError> watch(const std::vector<WatchedDirectory>& directories);

    enum class Event { changed, timedOut, stopped };
    /// Returns at once when something has changed since the last call. `stop` is a descriptor, an eventfd
    /// say, that ends the wait by becoming readable, and comes first; it is not read. No timeout waits on.
    [[nodiscard]] Event wait(std::optional<std::chrono::milliseconds> timeout, int stop = -1);

  private:
    explicit DirectoryWatcher(FileDescriptor queue);

    /// Empties the queue; true if something in it counts.
    bool drain();

    FileDescriptor queue_;
    /// By the kernel's number for the directory, which it never gives twice.
    std::map<int, std::set<std::string>> namesOf_;
};

}  // namespace tarvo
