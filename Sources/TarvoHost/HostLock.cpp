#include "TarvoHost/HostLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

namespace tarvo {
namespace {

/// Behind the process id in the file of who is no host.
constexpr std::string_view commandMark = " tarvo command";

std::string failed(std::string_view action, const std::filesystem::path& path) {
    return "cannot " + std::string(action) + " " + path.native() + ": " +
           std::generic_category().message(errno);
}

/// Who holds the lock that another wanted.
struct Holder {
    std::string process;
    bool isCommand = false;
};

Holder holderOf(const FileDescriptor& file) {
    // Whoever holds it alone has written who it is; what stands there beside readers is of an earlier holder.
    if (::flock(file.number(), LOCK_SH | LOCK_NB) == 0) return {"unknown", true};
    std::array<char, 64> text{};
    const auto count = ::pread(file.number(), text.data(), text.size(), 0);
    std::string holder(text.data(), count > 0 ? static_cast<std::size_t>(count) : 0);
    while (!holder.empty() && holder.back() == '\n') holder.pop_back();
    const bool isCommand = holder.ends_with(commandMark);
    if (isCommand) holder.resize(holder.size() - commandMark.size());
    return {holder.empty() ? "unknown" : holder, isCommand};
}

std::string commandWords(const Holder& holder, const std::filesystem::path& path) {
    return "another tarvo command (process " + holder.process + ") is at work in " +
           path.parent_path().native() + "; try again when it has ended";
}

std::string hostWords(const Holder& holder, const std::filesystem::path& path) {
    return "a host (process " + holder.process + ") is running in " + path.parent_path().native() +
           ". This works on the files of a stopped one: look with tarvo status, stop it with Ctrl-C in its "
           "terminal or with kill -TERM " +
           holder.process + ", then try again";
}

Result<FileDescriptor, std::string> heldAlone(const std::filesystem::path& path, std::string_view mark,
                                              std::string (*hostRuns)(const Holder&,
                                                                      const std::filesystem::path&)) {
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen()) return failure(failed("open", path));
    if (::flock(file.number(), LOCK_EX | LOCK_NB) != 0) {
        const auto holder = holderOf(file);
        return failure((holder.isCommand ? commandWords : hostRuns)(holder, path));
    }
    const auto text = std::to_string(::getpid()) + std::string(mark) + "\n";
    if (::ftruncate(file.number(), 0) != 0 || ::pwrite(file.number(), text.data(), text.size(), 0) < 0)
        return failure(failed("write", path));
    return file;
}

}  // namespace

Result<HostLock, std::string> HostLock::take(const std::filesystem::path& path) {
    const auto hostRuns = [](const Holder& holder, const std::filesystem::path& at) {
        return "another host (process " + holder.process + ") already serves " + at.parent_path().native();
    };
    auto file = heldAlone(path, "", hostRuns);
    if (!file) return failure(file.error());
    return HostLock(*std::move(file));
}

Result<HostLock, std::string> HostLock::takeForWork(const std::filesystem::path& path) {
    auto file = heldAlone(path, commandMark, hostWords);
    if (!file) return failure(file.error());
    return HostLock(*std::move(file));
}

Result<HostLock, std::string> HostLock::share(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file.isOpen() && errno != ENOENT) return failure(failed("open", path));
    if (file.isOpen() && ::flock(file.number(), LOCK_SH | LOCK_NB) != 0) {
        const auto holder = holderOf(file);
        return failure((holder.isCommand ? commandWords : hostWords)(holder, path));
    }
    return HostLock(std::move(file));
}

}  // namespace tarvo
