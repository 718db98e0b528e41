#include "Platform/TemporaryEntry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "Platform/Random.hpp"

namespace tarvo {
namespace {

constexpr std::string_view prefix = ".tarvo-";
constexpr std::string_view suffix = ".tmp";
constexpr std::size_t randomBytes = 8;

int writeAll(const FileDescriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(file.number(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

TemporaryEntry::TemporaryEntry(int directory, const std::filesystem::path& in)
    : directory_(directory),
      path_(in / (std::string(prefix) + secureRandomHex(randomBytes) + std::string(suffix))) {}

TemporaryEntry::TemporaryEntry(Chosen, int directory, std::filesystem::path path)
    : directory_(directory), path_(std::move(path)) {}

TemporaryEntry TemporaryEntry::named(int directory, std::filesystem::path path) {
    return {Chosen{}, directory, std::move(path)};
}

TemporaryEntry::~TemporaryEntry() {
    if (exists_) ::unlinkat(directory_, path_.c_str(), 0);
}

bool TemporaryEntry::isOwnName(std::string_view name) {
    if (name.size() != prefix.size() + 2 * randomBytes + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    return name.substr(prefix.size(), 2 * randomBytes).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

int TemporaryEntry::createFile(mode_t mode) {
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    file_ = FileDescriptor(::openat(directory_, path_.c_str(), flags, mode));
    if (!file_.isOpen()) return errno;
    exists_ = true;
    // An odd umask may have taken rights from the owner as well.
    const bool forOwnerAlone = (mode & 077) == 0;
    return forOwnerAlone ? setMode(mode) : 0;
}

int TemporaryEntry::setMode(mode_t mode) {
    return ::fchmod(file_.number(), mode) == 0 ? 0 : errno;
}

int TemporaryEntry::write(std::string_view bytes) {
    return writeAll(file_, bytes);
}

int TemporaryEntry::fill(std::string_view bytes) {
    const int code = writeAll(file_, bytes);
    const int closeCode = file_.close();
    return code != 0 ? code : closeCode;
}

int TemporaryEntry::createLink(const std::filesystem::path& target) {
    if (::symlinkat(target.c_str(), directory_, path_.c_str()) != 0) return errno;
    exists_ = true;
    return 0;
}

int TemporaryEntry::renameTo(const std::filesystem::path& name) {
    if (::renameat(directory_, path_.c_str(), directory_, name.c_str()) != 0) return errno;
    exists_ = false;
    return 0;
}

int TemporaryEntry::renameToFree(const std::filesystem::path& name) {
    if (::renameat2(directory_, path_.c_str(), directory_, name.c_str(), RENAME_NOREPLACE) == 0) {
        exists_ = false;
        return 0;
    }
    // Some file systems do not know the flag; there the look and the step are two.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat status {};
    if (::fstatat(directory_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return errno == ENOENT ? renameTo(name) : errno;
}

}  // namespace tarvo
