#include "TarvoHost/HostLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

namespace tarvo {

Result<HostLock, std::string> HostLock::take(const std::filesystem::path& path) {
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isOpen())
        return failure("cannot open " + path.native() + ": " + std::generic_category().message(errno));
    if (::flock(file.number(), LOCK_EX | LOCK_NB) != 0) {
        std::array<char, 32> digits{};
        const auto count = ::pread(file.number(), digits.data(), digits.size(), 0);
        std::string holder(digits.data(), count > 0 ? static_cast<std::size_t>(count) : 0);
        while (!holder.empty() && holder.back() == '\n') holder.pop_back();
        return failure("another host (process " + (holder.empty() ? "unknown" : holder) +
                       ") already serves " + path.parent_path().native());
    }
    const auto pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file.number(), 0) != 0 || ::pwrite(file.number(), pid.data(), pid.size(), 0) < 0) {
        return failure("cannot write " + path.native() + ": " + std::generic_category().message(errno));
    }
    return HostLock(std::move(file));
}

}  // namespace tarvo
